#!/usr/bin/python3
"""check_reconciliation.py PLAN_JSON WORKBOOK.xlsx [CSV]: exits 0 when the reconciliation
workbook (and the CSV file beside it, when given) holds what make_books.py planted, and 1 with
a list of what is wrong otherwise.

Checked: the sheets and their order; each bucket sheet's header; each planted document in its
sheet and in no other, the "Value differs" one with the books' total 500.00 above the e-way
bills'; every number of the plan's Matched list in "Matched"; the Summary's "All months"
document count of each bucket equal to that sheet's rows; amounts stored as numbers and dates
as dates; the CSV file's rows, bucket by bucket, as many as the sheets'; the "By party" sheet's
counts and totals, each side's, equal to the bucket sheets' but for cancelled bills and notes,
its largest difference first. On success prints the number of documents needing a look,
counted from the sheets: every row but Matched, Cancelled or rejected and notes, and Matched
rows flagged other than as a split consignment.
Document numbers are compared normalised, as the matching does. Needs Debian's python3-openpyxl.
"""

import csv
import datetime
import decimal
import json
import sys

import openpyxl

from make_books import normalise_number

BUCKETS = ["Matched", "Value differs", "Date differs", "GSTIN differs", "In e-way bills only",
           "In books only", "Cancelled or rejected", "Credit and debit notes"]
NOT_COUNTED = ["Cancelled or rejected", "Credit and debit notes"]
SHEETS = ["Summary"] + BUCKETS + ["By party"]
PARTY_HEADER = ["Party GSTIN", "Month", "E-way bills", "EWB Taxable Value", "EWB Total Value",
                "Books documents", "Books Taxable Value", "Books Total Value",
                "Taxable Difference", "Total Difference"]
ROW_HEADER = ["Document No.", "Document Date", "GSTIN", "Taxable Value", "Total Value",
              "E-Way Bill No.", "EWB Document No.", "EWB Document Date", "EWB GSTIN",
              "EWB Taxable Value", "EWB Total Value", "EWB Status", "Differences", "Flags"]
DATE_COLUMNS = ["Document Date", "EWB Document Date"]
AMOUNT_COLUMNS = ["Taxable Value", "Total Value", "EWB Taxable Value", "EWB Total Value"]
SPLIT_FLAG = "Split over "
MAX_REPORTED = 20


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def is_date(value):
    return isinstance(value, (datetime.datetime, datetime.date))


def paise(value):
    return int((decimal.Decimal(str(value)) * 100).quantize(decimal.Decimal(1)))


def text(value):
    return "" if value is None else str(value)


class Check:
    def __init__(self):
        self.problems = []

    def fail(self, problem):
        self.problems.append(problem)


def bucket_rows(sheet, check):
    """The sheet's data rows as dicts by header, after checking the header."""
    rows = list(sheet.iter_rows(values_only=True))
    header = [text(v) for v in rows[0]] if rows else []
    while header and header[-1] == "":
        header.pop()
    if header != ROW_HEADER:
        check.fail(f"{sheet.title}: the header is {header}, expected {ROW_HEADER}")
        return []
    width = len(ROW_HEADER)
    found = []
    for cells in rows[1:]:
        cells = list(cells[:width]) + [None] * (width - len(cells))
        if all(v is None for v in cells):
            continue
        found.append(dict(zip(ROW_HEADER, cells)))
    return found


def row_numbers(row):
    """The normalised document numbers the row shows, on the books' side and the bills'."""
    numbers = set()
    if text(row["Document No."]).strip():
        numbers.add(normalise_number(text(row["Document No."])))
    for number in text(row["EWB Document No."]).split():
        numbers.add(normalise_number(number))
    return numbers


def check_types(name, rows, check):
    for index, row in enumerate(rows, start=2):
        for column in DATE_COLUMNS:
            value = row[column]
            if value is not None and not is_date(value):
                check.fail(f"{name} row {index}: {column} {value!r} is not a date")
        for column in AMOUNT_COLUMNS:
            value = row[column]
            if value is not None and not is_number(value):
                check.fail(f"{name} row {index}: {column} {value!r} is not a number")


def check_planted(plan, sheets, check):
    for planted in plan["planted"]:
        key = normalise_number(planted["doc"])
        holding = [name for name, rows in sheets.items() for row in rows
                   if key in row_numbers(row)]
        if planted["sheet"] not in holding:
            check.fail(f"{planted['doc']} is not in \"{planted['sheet']}\"")
        others = sorted(set(holding) - {planted["sheet"]})
        if others:
            check.fail(f"{planted['doc']} is also in {others}")
        if holding.count(planted["sheet"]) > 1:
            check.fail(f"{planted['doc']} is in \"{planted['sheet']}\" more than once")
        if "books_total" in planted:
            for row in sheets.get(planted["sheet"], []):
                if key in row_numbers(row):
                    check_totals(planted, row, check)


def check_totals(planted, row, check):
    books, bills = row["Total Value"], row["EWB Total Value"]
    if not is_number(books) or not is_number(bills):
        check.fail(f"{planted['doc']}: totals {books!r} and {bills!r} are not both numbers")
        return
    if paise(books) != paise(planted["books_total"]) or paise(bills) != paise(planted["bills_total"]):
        check.fail(f"{planted['doc']}: totals books {books}, e-way bills {bills}; expected "
                   f"books {planted['books_total']}, e-way bills {planted['bills_total']}")
    if paise(books) - paise(bills) != 50000:
        check.fail(f"{planted['doc']}: the books' total {books} is not the e-way bills' "
                   f"{bills} + 500.00")


def check_matched(plan, sheets, check):
    shown = set()
    for row in sheets.get("Matched", []):
        shown |= row_numbers(row)
    missing = [doc for doc in plan["matched"] if normalise_number(doc) not in shown]
    for doc in missing[:MAX_REPORTED]:
        check.fail(f"{doc} is not in \"Matched\"")
    if len(missing) > MAX_REPORTED:
        check.fail(f"... and {len(missing) - MAX_REPORTED} more not in \"Matched\"")


def check_summary(sheet, sheets, check):
    counts = {}
    for cells in sheet.iter_rows(values_only=True):
        if len(cells) < 3 or text(cells[0]) != "All months":
            continue
        bucket, documents = text(cells[1]), cells[2]
        if bucket in counts:
            check.fail(f"Summary: \"All months\" has \"{bucket}\" twice")
        counts[bucket] = documents
        for at, value in enumerate(cells[3:7], start=4):
            if not is_number(value):
                check.fail(f"Summary: \"All months\" {bucket} column {at} {value!r} is not a number")
    for bucket in BUCKETS:
        if bucket not in counts:
            check.fail(f"Summary: no \"All months\" line for \"{bucket}\"")
        elif not is_number(counts[bucket]):
            check.fail(f"Summary: \"All months\" {bucket} documents {counts[bucket]!r} "
                       "is not a number")
        elif bucket in sheets and counts[bucket] != len(sheets[bucket]):
            check.fail(f"Summary: \"All months\" counts {counts[bucket]} in \"{bucket}\", "
                       f"the sheet has {len(sheets[bucket])} rows")


def check_csv(path, sheets, check):
    with open(path, encoding="utf-8-sig", newline="") as f:
        first = f.readline()
        lines = list(csv.reader(f))
    if not first.startswith("sep="):
        lines = list(csv.reader([first])) + lines
    if not lines or lines[0] != ["Bucket"] + ROW_HEADER:
        check.fail(f"{path}: the header is {lines[0] if lines else None}, "
                   f"expected {['Bucket'] + ROW_HEADER}")
        return
    counts = {}
    for line in lines[1:]:
        counts[line[0]] = counts.get(line[0], 0) + 1
    for bucket in sorted(set(counts) - set(BUCKETS)):
        check.fail(f"{path}: {counts[bucket]} rows in an unknown bucket \"{bucket}\"")
    for bucket, rows in sheets.items():
        if counts.get(bucket, 0) != len(rows):
            check.fail(f"{path}: {counts.get(bucket, 0)} rows in \"{bucket}\", the sheet has "
                       f"{len(rows)}")
    total = sum(len(rows) for rows in sheets.values())
    if len(lines) - 1 != total:
        check.fail(f"{path}: {len(lines) - 1} rows, the bucket sheets {total}")


def check_parties(sheet, sheets, check):
    rows = list(sheet.iter_rows(values_only=True))
    header = [text(v) for v in rows[0]] if rows else []
    if header[:len(PARTY_HEADER)] != PARTY_HEADER:
        check.fail(f"By party: the header is {header}, expected {PARTY_HEADER}")
        return
    shown = {"bills": 0, "bills_total": 0, "books": 0, "books_total": 0}
    for name, bucket_rows in sheets.items():
        if name in NOT_COUNTED:
            continue
        for row in bucket_rows:
            bills = text(row["E-Way Bill No."]).split()
            shown["bills"] += len(bills)
            shown["bills_total"] += paise(row["EWB Total Value"]) if bills else 0
            if text(row["Document No."]).strip():
                shown["books"] += 1
                shown["books_total"] += paise(row["Total Value"])
    parties = [dict(zip(PARTY_HEADER, cells)) for cells in rows[1:]]
    found = {"bills": sum(p["E-way bills"] or 0 for p in parties),
             "bills_total": sum(paise(p["EWB Total Value"] or 0) for p in parties),
             "books": sum(p["Books documents"] or 0 for p in parties),
             "books_total": sum(paise(p["Books Total Value"] or 0) for p in parties)}
    if found != shown:
        check.fail(f"By party: counts and totals {found}, the bucket sheets' {shown}")
    differences = [abs(paise(p["Total Difference"] or 0)) for p in parties]
    if differences != sorted(differences, reverse=True):
        check.fail("By party: not the largest difference first")


def needing_a_look(sheets):
    count = 0
    for name, rows in sheets.items():
        if name in NOT_COUNTED:
            continue
        for row in rows:
            flags = [f for f in text(row["Flags"]).split("; ") if f]
            if name != "Matched" or any(not f.startswith(SPLIT_FLAG) for f in flags):
                count += 1
    return count


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        plan = json.load(f)
    workbook = openpyxl.load_workbook(sys.argv[2])
    check = Check()
    if workbook.sheetnames != SHEETS:
        check.fail(f"the sheets are {workbook.sheetnames}, expected {SHEETS}")
    sheets = {}
    for name in BUCKETS:
        if name in workbook.sheetnames:
            sheets[name] = bucket_rows(workbook[name], check)
            check_types(name, sheets[name], check)
    if "Summary" in workbook.sheetnames:
        check_summary(workbook["Summary"], sheets, check)
    if "By party" in workbook.sheetnames:
        check_parties(workbook["By party"], sheets, check)
    check_planted(plan, sheets, check)
    check_matched(plan, sheets, check)
    count = needing_a_look(sheets)
    if plan.get("needing_a_look") is not None and count != plan["needing_a_look"]:
        check.fail(f"{count} documents need a look, expected {plan['needing_a_look']}")
    if len(sys.argv) == 4:
        check_csv(sys.argv[3], sheets, check)
    for problem in check.problems:
        print(problem, file=sys.stderr)
    if check.problems:
        return 1
    print(count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
