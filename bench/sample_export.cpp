/*
 * Writes a synthetic HTML table for the benchmarks, with each row's values worked out from its
 * index, so the same row count gives the same bytes every time. Rows are formatted one by one into
 * a fixed array, gathered in a string and written out in pieces of about 1 MiB.
 */
#include "sample_export.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace bench {

void write_sample_export(const std::filesystem::path& path, int rows) {
    std::ofstream out(path, std::ios::binary);
    std::string buffer;
    buffer +=
        "\xEF\xBB\xBF<html><head><meta charset=\"utf-8\"><style>td{mso-number-format:\"\\@\"}"
        "</style></head><body>\r\n<table border=\"1\">\r\n<tr><th colspan=\"12\">Outward "
        "Supplies &amp; Details</th></tr>\r\n<tr>";
    const char* titles[12] = {"EWB No",   "EWB Date",      "Supply Type", "Doc No",
                              "Doc Date", "From GSTIN",    "To GSTIN",    "Item Name",
                              "HSN Code", "Taxable Value", "Tax Amount",  "Status"};
    for (auto* title : titles) {
        buffer += "<th>";
        buffer += title;
        buffer += "</th>";
    }
    buffer += "</tr>\r\n";
    char cells[1024];
    for (int i = 0; i < rows; ++i) {
        // One row in four, from row 0 on, has character references and nested tags in its supply
        // type, item and status cells.
        const bool fancy = i % 4 == 0;
        // Days stop at 28 so that each is valid in every month. Row 30, for example, gets EWB
        // number 000331000030, date 03/07/2024 and document INV/000030.
        std::snprintf(cells, sizeof cells,
                      "<tr style=\"height:15.0pt\" class=\"row\">\r\n<td "
                      "class=\"x\">%012d</td><td>%02d/%02d/2024 "
                      "10:%02d:00 AM</td><td>%s</td><td>INV/%06d</td><td>%02d/%02d/2024</td>"
                      "<td>27AAACX%04dQ1Z%d</td><td>29BBBCY%04dR1Z%d</td><td>%s</td><td>%08d</td>"
                      "<td align=\"right\">%d.%02d</td><td "
                      "align=\"right\">%d.%02d</td><td>%s</td>\r\n</tr>\r\n",
                      331000000 + i, 1 + i % 28, 1 + i % 12, i % 60,
                      fancy ? "<b>Outward</b> &ndash; Supply" : "Outward", i, 1 + i % 28,
                      1 + i % 12, i % 10000, i % 10, (i * 7) % 10000, i % 9,
                      fancy ? "Steel&nbsp;Rods &amp; Bars <span>(Grade&#160;A)</span>"
                            : "Cotton Yarn 40s Combed",
                      72000000 + i % 99999, 1000 + i % 900000, i % 100, 18 + i % 9000, i % 100,
                      fancy ? "Active&#x2F;<i>Verified</i>" : "Active");
        buffer += cells;
        // Keeps the string near 1 MiB however many rows are asked for; the remainder is written
        // after the loop.
        if (buffer.size() > (1 << 20)) {
            out << buffer;
            buffer.clear();
        }
    }
    buffer += "</table>\r\n</body></html>\r\n";
    out << buffer;
}

}  // namespace bench
