/*
 * Forms a workbook's file name from the direction text, taken unchanged.
 */
#include "harvest/output/workbook_writer.h"

namespace harvest {

std::string workbook_file_name(const std::string& direction) {
    return "ewaybill_" + direction + ".xlsx";
}

}  // namespace harvest
