#include "flow/ewaybill_gui.h"

int main(int argc, char** argv) {
    // The construction runs the event loop for the rest of the process's life.
    EWaybillGUI app(argc, argv);
    return 0;
}
