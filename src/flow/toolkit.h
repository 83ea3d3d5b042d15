#pragma once

#include <memory>

class QApplication;

namespace flow {

// Qt for the program: its messages become log records, the window's fonts have their stand-ins,
// and the application object exists (the run-file dialogs need it before any window). Answers
// the object when it made one; nothing when one existed already.
std::unique_ptr<QApplication> start_toolkit(int& argc, char** argv);

}  // namespace flow
