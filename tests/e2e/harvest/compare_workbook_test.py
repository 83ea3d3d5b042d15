#!/usr/bin/python3
"""compare_workbook_test.py TOOL EXPORT WORK: proves compare_workbook.py passes a workbook that
ewaybill-export2csv (TOOL) made from EXPORT beside the CSV made from it, and catches each kind of
difference planted in a copy of that workbook."""

import csv
import datetime
import os
import subprocess
import sys

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "compare_workbook.py")


def run(*args):
    return subprocess.run(args, capture_output=True, text=True)


def plant(source, target, change):
    workbook = openpyxl.load_workbook(source)
    change(workbook.active)
    workbook.save(target)


def set_value(ref, value, number_format=None):
    def change(sheet):
        sheet[ref].value = value
        if number_format is not None:
            sheet[ref].number_format = number_format
    return change


def set_format(ref, number_format):
    def change(sheet):
        sheet[ref].number_format = number_format
    return change


def column_as_text(letter, table):
    """Every data cell of the column as the CSV's own text, under the General format."""
    column = openpyxl.utils.column_index_from_string(letter) - 1

    def change(sheet):
        for row in range(2, sheet.max_row + 1):
            text = table[row - 1][column]
            sheet[f"{letter}{row}"].value = text or None
            sheet[f"{letter}{row}"].number_format = "General"
    return change


def numbers_for_identifiers(sheet):
    for row in range(2, sheet.max_row + 1):
        sheet[f"A{row}"].value = int(sheet[f"A{row}"].value)
        sheet[f"A{row}"].number_format = sheet["F2"].number_format


# What is planted, the cell or column the report must name, and the planting.
PLANTED = [
    ("an amount a paisa off", "F2:", set_value("F2", 480393.97)),
    ("an amount under a plain format", "G2:", set_format("G2", "0.00")),
    ("an identifier stored as a number", "A2:", set_value("A2", 341100000001)),
    ("identifiers as amounts all down the column", "column A holds numbers",
     numbers_for_identifiers),
    ("a leading zero lost", "C2:", set_value("C2", 123)),
    ("a date a day off", "D2:", set_value("D2", datetime.datetime(2024, 4, 2))),
    ("a date-time without its seconds shown", "B2:", set_format("B2", "dd/mm/yyyy hh:mm AM/PM")),
    ("a time a minute off", "H2:", set_value("H2", datetime.datetime(2024, 4, 2, 23, 58))),
    ("text a byte off", "E3:", set_value("E3", "URP ")),
    ("a header cell changed", "A1:", set_value("A1", "EWB Number")),
    ("an empty cell filled", "M2:", set_value("M2", "x")),
    ("one typed cell left as text", "column F is not typed all alike",
     set_value("F3", "1,234,567.00", "General")),
    ("a cell beyond the CSV row", "P2:", set_value("P2", "extra")),
    ("a missing row", "A5:", lambda sheet: sheet.delete_rows(5)),
]


def main():
    tool, export, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    csv_path = os.path.join(work, "table.csv")
    xlsx_path = os.path.join(work, "table.xlsx")
    for out in (csv_path, xlsx_path):
        made = run(tool, out, export)
        if made.returncode != 0:
            sys.exit(f"{tool} {out} failed: {made.stderr}")

    with open(csv_path, encoding="utf-8-sig", newline="") as f:
        f.readline()  # sep=,
        table = list(csv.reader(f))
    planted_columns = [
        ("an amount column left as text", "column F holds amounts left as text",
         column_as_text("F", table)),
        ("a date column left as text", "column D holds dates left as text",
         column_as_text("D", table)),
        ("a date-time column left as text", "column B holds dates left as text",
         column_as_text("B", table)),
    ]

    failures = []
    same = run(CHECKER, csv_path, xlsx_path)
    if same.returncode != 0:
        failures.append(f"the matching workbook was refused: {same.stderr}")

    for i, (what, named, change) in enumerate(PLANTED + planted_columns):
        planted = os.path.join(work, f"planted{i}.xlsx")
        plant(xlsx_path, planted, change)
        checked = run(CHECKER, csv_path, planted)
        if checked.returncode != 1:
            failures.append(f"{what}: exit status {checked.returncode}, expected 1")
        elif named not in checked.stderr:
            failures.append(f"{what}: the report does not name {named!r}: {checked.stderr}")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
