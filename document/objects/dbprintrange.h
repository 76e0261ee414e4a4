// The record range a label's merge link walks while it prints. The print
// loop fills it from the print dialog; the database side walks it.
#pragma once

// Modes: 4 all records, 3 the current record, 1 the marked records, 2 from
// to (0-based, inclusive); 0 while no job runs (plain navigation).
struct DBPrintRange {
    enum Mode { None = 0, Marked = 1, FromTo = 2, Current = 3, All = 4 };
    int mode = None;
    long from = 0;
    long to = 0;
    long position = -1; // the walk position; cleared when the range is set
};
