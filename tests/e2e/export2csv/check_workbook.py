#!/usr/bin/python3
"""check_workbook.py TOOL EXPORTS WORK: runs ewaybill-export2csv (TOOL) with an .xlsx output on
saved exports and reads the workbook back: cell types, values, number formats, the header, the
frozen pane, the autofilter and the column widths; a cell over Excel's limit; a folder that does
not exist. Needs Debian's python3-openpyxl."""

import datetime
import os
import subprocess
import sys

import openpyxl

AMOUNT = "[>=10000000]##\\,##\\,##\\,##0.00;[>=100000]##\\,##\\,##0.00;##,##0.00"
DATE = "dd/mm/yyyy"
D = datetime.datetime

# Column by column, the cells under the header of typed_columns.xls: text, (number, format),
# or None for an empty cell.
EXPECTED_COLUMNS = {
    "A": ["341100000001", "341100000002", "341100000003", "341100000004"],
    "B": [(D(2024, 4, 1, 10, 15), "dd/mm/yyyy hh:mm:ss AM/PM"),
          (D(2024, 4, 1, 21, 5), "dd/mm/yyyy h:mm AM/PM"), None,
          (D(2024, 4, 12, 0, 0), "dd/mm/yyyy hh:mm:ss AM/PM")],
    "C": ["00123", "0456", "INV/24-25/1001", "DC-101"],
    "D": [(D(2024, 4, 1), DATE), (D(2024, 4, 2), DATE), None, (D(2024, 4, 12), DATE)],
    "E": ["27AAACX1234Q1Z5", "URP", "29BBBCY5678R1Z2", "URP"],
    "F": [(480393.98, AMOUNT), (1234567, AMOUNT), (-1500, AMOUNT), (100, AMOUNT)],
    "G": [(22220.45, AMOUNT), (100000, AMOUNT), (500.5, AMOUNT), (12, AMOUNT)],
    "H": [(D(2024, 4, 2, 23, 59), "dd/mm/yyyy hh:mm"),
          (D(2024, 4, 3, 7, 30, 15), "dd/mm/yyyy h:mm:ss"), None,
          (D(2024, 4, 13, 0, 0, 0), "dd/mm/yyyy hh:mm:ss")],
    "I": ['Said "urgent", deliver by 5 PM', "1,234.00", "N/A", None],
    "J": ["29/02/2024", "31/02/2024", "01/03/2024", None],
    "K": ["411001", "560001", "110001", "400001"],
    "L": ["123456789012345", "000000000012345", "999999999999999", "100000000000000"],
    "M": [None, None, None, None],
    "N": [(999999999999.99, AMOUNT), (1000000000000, AMOUNT), (12, AMOUNT), None],
    "O": ["1,00,00,00,00,00,000.00", "5.00", None, "7"],
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args):
    return subprocess.run(args, capture_output=True, text=True)


def to_second(value):
    return (value + datetime.timedelta(microseconds=500000)).replace(microsecond=0)


def check_cell(cell, expected):
    where = cell.coordinate
    if expected is None:
        check(cell.value is None, f"{where}: {cell.value!r}, expected empty")
    elif isinstance(expected, str):
        check(cell.data_type == "s" and cell.value == expected,
              f"{where}: {cell.value!r} ({cell.data_type}), expected the text {expected!r}")
    else:
        value, number_format = expected
        if isinstance(value, datetime.datetime):
            check(isinstance(cell.value, datetime.datetime) and to_second(cell.value) == value,
                  f"{where}: {cell.value!r}, expected the date {value}")
        else:
            check(cell.data_type == "n" and not isinstance(cell.value, datetime.datetime)
                  and cell.value == value, f"{where}: {cell.value!r}, expected the number {value}")
        check(cell.number_format == number_format,
              f"{where}: format {cell.number_format!r}, expected {number_format!r}")


def typed_columns(tool, exports, work):
    out = os.path.join(work, "typed.xlsx")
    made = run(tool, out, os.path.join(exports, "typed_columns.xls"))
    check(made.returncode == 0 and made.stderr == "",
          f"typed_columns: status {made.returncode}, {made.stderr}")
    workbook = openpyxl.load_workbook(out)
    check(workbook.sheetnames == ["Report"], f"sheets {workbook.sheetnames}")
    sheet = workbook.active
    check(sheet.freeze_panes == "A2", f"frozen at {sheet.freeze_panes}, expected A2")
    check(sheet.auto_filter.ref == "A1:O5", f"autofilter over {sheet.auto_filter.ref}")
    check(sheet.max_row == 5 and sheet.max_column == 15,
          f"{sheet.max_row} rows x {sheet.max_column} columns, expected 5 x 15")
    for cell in sheet[1]:
        check(cell.data_type == "s" and cell.font.b, f"{cell.coordinate}: header not bold text")
    check(sheet["A1"].value == "EWB No" and sheet["O1"].value == "Too Precise",
          f"header {sheet['A1'].value!r} ... {sheet['O1'].value!r}")
    for letter, cells in EXPECTED_COLUMNS.items():
        for row, expected in enumerate(cells, start=2):
            check_cell(sheet[f"{letter}{row}"], expected)

    widths = {letter: sheet.column_dimensions[letter].width for letter in EXPECTED_COLUMNS}
    for letter, width in widths.items():
        check(8.43 <= width <= 51, f"column {letter} width {width} outside 8.43..51")
    # The longest remark is 30 characters; six-digit PIN codes fit the narrowest width.
    check(widths["I"] >= 31 and widths["K"] < 13, f"widths I {widths['I']}, K {widths['K']}")


def long_cells(tool, work):
    export = os.path.join(work, "long.xls")
    note = "n" * 40000
    faces = "\U0001F600" * 20000  # two UTF-16 units each
    with open(export, "w", encoding="utf-8") as f:
        f.write("<table><tr><th>No</th><th>Note</th><th>Faces</th><th>Code</th></tr>"
                f"<tr><td>1</td><td>{note}</td><td>{faces}</td><td>_x0041_</td></tr></table>")
    out = os.path.join(work, "long.xlsx")
    made = run(tool, out, export)
    check(made.returncode == 0, f"long cells: status {made.returncode}, {made.stderr}")
    for ref, length in (("B2", "40,000"), ("C2", "40,000")):
        check(f"cell {ref} of {out}: text of {length} characters cut to 32,767" in made.stderr,
              f"long cells: no warning for {ref}: {made.stderr}")
    sheet = openpyxl.load_workbook(out).active
    check(sheet["B2"].value == note[:32767], f"B2 holds {len(sheet['B2'].value or '')} chars")
    check(sheet["C2"].value == faces[:16383], f"C2 holds {len(sheet['C2'].value or '')} chars")
    # Excel reads "_x005F_" as the underscore, so it shows the cell's own text.
    check(sheet["D2"].value == "_x005F_x0041_", f"D2 holds {sheet['D2'].value!r}")


def missing_folder(tool, exports, work):
    out = os.path.join(work, "no_such_folder", "out.xlsx")
    made = run(tool, out, os.path.join(exports, "chunk1.xls"))
    check(made.returncode == 1, f"missing folder: status {made.returncode}")
    folder = os.path.dirname(out)
    check(f"Could not write workbook {out}: cannot create a file in {folder}: "
          "No such file or directory" in made.stderr, f"missing folder: {made.stderr}")
    check(not os.path.exists(folder), "missing folder: the folder was made")


def main():
    tool, exports, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    typed_columns(tool, exports, work)
    long_cells(tool, work)
    missing_folder(tool, exports, work)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
