#!/usr/bin/python3
"""compare_workbook.py CSV XLSX: exits 0 when every cell of the workbook's one sheet shows the
same value as the same cell of the CSV file, and 1 with a list of the differences otherwise.

The CSV cells are read by typing rules of this script's own: a number must be an amount whose
value it holds to the paisa, under the Indian-grouping format; a date must be the CSV's calendar
date and time under the format that writes it the same way; any other cell must be text equal to
the CSV text byte for byte. A column is typed all or nothing, so a text cell beside typed ones is
a difference too, and so is a column of numbers none of whose CSV cells has a decimal point,
grouping comma or currency mark (digits alone are identifiers). The other way round, a column
whose every non-empty CSV cell is a date, or an amount with one of those marks, must not be left
as text. Needs Debian's python3-openpyxl.
"""

import csv
import datetime
import decimal
import re
import sys

import openpyxl
from openpyxl.utils import get_column_letter

AMOUNT_FORMAT = "[>=10000000]##\\,##\\,##\\,##0.00;[>=100000]##\\,##\\,##0.00;##,##0.00"
AMOUNT = re.compile(
    r"([+-]?)(?:(?:\u20b9|Rs\.|Rs|INR)[ \u00a0]*)?"
    r"(0|[1-9][0-9]*|[1-9][0-9]{0,2}(?:,[0-9]{3})+|[1-9][0-9]?(?:,[0-9]{2})*,[0-9]{3})"
    r"(?:\.([0-9]{1,2}))?")
DATE = re.compile(
    r"([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})"
    r"(?: ([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?(?: (AM|PM))?)?")
EXCEL_ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")
MAX_REPORTED = 20


def parse_amount(text):
    match = AMOUNT.fullmatch(text)
    if not match:
        return None
    sign, whole, decimals = match.group(1), match.group(2).replace(",", ""), match.group(3) or ""
    if (0 if whole == "0" else len(whole)) + len(decimals) > 15:
        return None
    value = decimal.Decimal(whole + "." + (decimals or "0"))
    return -value if sign == "-" else value


def parse_date(text):
    """Answers (datetime, Excel number format) or None."""
    match = DATE.fullmatch(text)
    if not match:
        return None
    day, month, year, hour, minute, second, half = match.groups()
    try:
        date = datetime.datetime(int(year), int(month), int(day))
    except ValueError:
        return None
    if date.year < 1900:
        return None
    number_format = "dd/mm/yyyy"
    if hour is None:
        return date, number_format
    h, m, s = int(hour), int(minute), int(second or 0)
    if m > 59 or s > 59:
        return None
    if half:
        if not 1 <= h <= 12:
            return None
        h = h % 12 + (12 if half == "PM" else 0)
    elif h > 23:
        return None
    number_format += " h:mm" if len(hour) == 1 else " hh:mm"
    number_format += ":ss" if second is not None else ""
    number_format += " AM/PM" if half else ""
    return date.replace(hour=h, minute=m, second=s), number_format


def excel_text(value):
    """The text Excel shows for a stored string: "_xHHHH_" stands for one character."""
    return EXCEL_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value)


def to_second(value):
    return (value + datetime.timedelta(microseconds=500000)).replace(microsecond=0)


def compare_cell(text, cell, is_header):
    """Answers (kind, problem): kind is "empty", "text", "amount", "date" or "other"; problem is
    None or why the workbook cell does not show `text`."""
    value = cell.value if cell is not None else None
    if text == "":
        return "empty", None if value is None else f"holds {value!r} for an empty CSV cell"
    if value is None:
        return "empty", f"is empty, the CSV holds {text!r}"
    if isinstance(value, str):
        shown = excel_text(value)
        return "text", None if shown == text else f"shows {shown!r}, the CSV holds {text!r}"
    if is_header:
        return "other", f"holds {value!r}, a header is text {text!r}"
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        amount = parse_amount(text)
        if amount is None:
            return "amount", f"holds the number {value!r} for the text {text!r}"
        stored = decimal.Decimal(repr(value))
        if abs(stored - amount) >= decimal.Decimal("0.001"):
            return "amount", f"holds {value!r}, the CSV amount {text!r} is {amount}"
        if cell.number_format != AMOUNT_FORMAT:
            return "amount", f"shows {text!r} with the format {cell.number_format!r}"
        return "amount", None
    if isinstance(value, datetime.datetime):
        parsed = parse_date(text)
        if parsed is None:
            return "date", f"holds the date {value} for the text {text!r}"
        expected, number_format = parsed
        if to_second(value) != expected:
            return "date", f"holds {to_second(value)}, the CSV date {text!r} is {expected}"
        if cell.number_format != number_format:
            return "date", (f"shows {text!r} with the format {cell.number_format!r}, "
                            f"not {number_format!r}")
        return "date", None
    return "other", f"holds {value!r} ({type(value).__name__}) for {text!r}"


def marked(text):
    """A decimal point, grouping comma or currency mark: what makes digits an amount."""
    return any(mark in text for mark in (".", ",", "\u20b9", "Rs", "INR"))


def read_csv(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        first = f.readline()
        if first != "sep=,\n":
            raise SystemExit(f"{path}: first line is {first!r}, not 'sep=,'")
        return list(csv.reader(f))


def main():
    if len(sys.argv) != 3:
        print("usage: compare_workbook.py CSV XLSX", file=sys.stderr)
        return 2
    csv_path, xlsx_path = sys.argv[1:]
    table = read_csv(csv_path)
    workbook = openpyxl.load_workbook(xlsx_path, read_only=True)
    if len(workbook.worksheets) != 1:
        print(f"{xlsx_path}: {len(workbook.worksheets)} sheets, expected one", file=sys.stderr)
        return 1
    sheet_rows = list(workbook.worksheets[0].iter_rows())

    problems = []
    kinds = {}  # column -> {kind: first cell of that kind}
    has_marked = set()  # columns with a marked CSV cell
    not_amounts, not_dates = set(), set()  # columns with a CSV cell that is not one
    for r in range(max(len(table), len(sheet_rows))):
        texts = table[r] if r < len(table) else []
        cells = [c for c in sheet_rows[r] if c.value is not None] if r < len(sheet_rows) else []
        by_column = {c.column - 1: c for c in cells}
        for col in range(max([len(texts)] + [k + 1 for k in by_column])):
            text = texts[col] if col < len(texts) else ""
            kind, problem = compare_cell(text, by_column.get(col), r == 0)
            where = f"{get_column_letter(col + 1)}{r + 1}"
            if problem:
                problems.append(f"{where}: {problem}")
            if r > 0 and kind != "empty":
                kinds.setdefault(col, {}).setdefault(kind, where)
                if marked(text):
                    has_marked.add(col)
            if r > 0 and text != "":
                if parse_amount(text) is None:
                    not_amounts.add(col)
                if parse_date(text) is None:
                    not_dates.add(col)
    for col, seen in sorted(kinds.items()):
        letter = get_column_letter(col + 1)
        if len(seen) > 1:
            cells = ", ".join(f"{kind} at {where}" for kind, where in seen.items())
            problems.append(f"column {letter} is not typed all alike: {cells}")
        if "amount" in seen and col not in has_marked:
            problems.append(f"column {letter} holds numbers, but none of its CSV cells has a "
                            "decimal point, grouping comma or currency mark")
        if set(seen) == {"text"}:
            if col not in not_amounts and col in has_marked:
                problems.append(f"column {letter} holds amounts left as text")
            elif col not in not_dates:
                problems.append(f"column {letter} holds dates left as text")

    if problems:
        print(f"{xlsx_path} does not show what {csv_path} holds:", file=sys.stderr)
        for problem in problems[:MAX_REPORTED]:
            print(f"  {problem}", file=sys.stderr)
        if len(problems) > MAX_REPORTED:
            print(f"  ... and {len(problems) - MAX_REPORTED} more", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
