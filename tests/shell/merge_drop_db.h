// The database side of the merge drop tests, in a unit of its own (the data
// layer's headers and the label document's cannot share one).
#pragma once

#include <QByteArray>

#include <string>

class CDocument;

// A database file with the tables "alpha" (records a1, a2, a3) and "beta",
// both of the fields Name (text) and Count (long).
bool CreateFieldsDatabase(const std::string& path);
// The "Merge" payload of every field of the table, as the open database
// document's window drags it.
QByteArray FieldsPayload(CDocument* database, const std::string& path, const char* table);
