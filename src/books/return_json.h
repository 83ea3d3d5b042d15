#pragma once

#include <filesystem>
#include <vector>

#include "books/document.h"
#include "books/register_fields.h"

namespace books {

// The documents of a GST return as the GST portal gives it for download, in JSON; which
// return it is, is found from its content:
// - GSTR-1, the taxpayer's own sales: b2b[].ctin with inv[].inum, idt, val and the taxable
//   value as the sum of itms[].itm_det.txval; b2cl[] and exp[] invoices without a GSTIN;
//   credit and debit notes of cdnr[].nt[] (nt_num, nt_dt, ntty).
// - GSTR-2B, the purchases the suppliers filed: data.docdata.b2b[].ctin with inv[].inum, dt,
//   val and txval; notes of data.docdata.cdnr[].nt[] (ntnum, dt, typ).
// A GSTR-1 serves a sales side only, a GSTR-2B a purchase side only. Documents come in file
// order, `source_row` counting them from 1. Throws RegisterError naming the file and the
// place ("b2b[2].inv[5]") of what cannot be read.
std::vector<Document> read_return_json(const std::filesystem::path& file, Side side);

}  // namespace books
