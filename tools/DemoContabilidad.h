#pragma once
// The demo company's accounting (docs/demo.md, "Accounting"): the local accounting database
// beside the transport one, and a part of its documents posted through the accounting library
// as the program posts them.
#include <QString>

namespace db { class Connection; }

namespace tools {

struct DemoAsientos {
    int emitidas = 0;    // issued invoices posted (the paid ones; the open ones are left to post)
    int recibidas = 0;   // received invoices posted (those the demo shows posted)
    int movimientos = 0; // treasury movements posted
    int remesas = 0;     // remittances posted
};

// Makes the accounting database of the demo database at `path` and posts into it, replacing
// the entry codes the demo data carries by those of real entries. Throws EVelmora with the
// reason (a library that cannot be loaded names its file).
DemoAsientos contabilizaDemo(db::Connection& transportes, const QString& path);

} // namespace tools
