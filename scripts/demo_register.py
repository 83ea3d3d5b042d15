#!/usr/bin/python3
"""demo_register.py EXPECTED_JSON OUT_CSV: the demo's sales register, as the accounts would
export it: the outward e-way bills of the simulator's expected answers (/__control/expected,
one after the other), but the first one's total 500.00 higher, and one document that no e-way
bill carries. Prints what it planted."""

import csv
import json
import re
import sys

EXTRA = ["BK/24-25/0077", "05/04/2024", "27AAACB1234C1Z5", "12345.00", "14567.10"]
COLUMNS = ["Doc No", "Doc Date", "Other Party GSTIN", "Assessable Value", "Total Invoice Value"]


def bills(path):
    text = open(path, encoding="utf-8").read()
    decoder, at, found = json.JSONDecoder(), 0, []
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at == len(text):
            return found
        answer, at = decoder.raw_decode(text, at)
        header = answer["header"]
        found += [[row[header.index(name)] for name in COLUMNS] for row in answer["rows"]]


def rupees(text):
    return float(re.sub(r"[^0-9.]", "", text))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rows = bills(sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8-sig", newline="") as f:
        out = csv.writer(f, lineterminator="\r\n")
        out.writerow(["Demo Traders Pvt. Ltd."])
        out.writerow(["Voucher No.", "Date", "Party GSTIN", "Taxable Value", "Invoice Value"])
        for i, (number, date, gstin, taxable, total) in enumerate(rows):
            out.writerow([number, date, "" if gstin == "URP" else gstin,
                          f"{rupees(taxable):.2f}", f"{rupees(total) + (500 if i == 0 else 0):.2f}"])
        out.writerow(EXTRA)
    if rows:
        print(f"Planted in the sales register: {rows[0][0]} with its total 500.00 higher, "
              f"and {EXTRA[0]}, on no e-way bill.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
