/*
 * Turns flat system-table rows into relation records and SQL text, working only on the vectors
 * passed in and keeping no state between calls. For relations, rows sharing a name are gathered
 * and their field pairs put in order. For queries, one pass sorts the rows by attribute, the
 * tables and joins are folded into a FROM text, and the statement for the query's kind is built
 * around it. A query whose rows do not fit gives an empty string instead of partial SQL, so
 * callers have to test for that.
 */
#include "platform/dao/jetschema.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

// Attributes of MSysQueries rows and the kinds of query (the row of
// attribute 0 carries the kind in its flag).
enum Attr {
    // These values are compared with JetQueryRow::attribute as stored, so they must not be
    // renumbered. 4 has no name here, and rows carrying it are skipped.
    kType = 0,
    kTarget = 1,
    kParameter = 2,
    kFlags = 3,
    kTable = 5,
    kColumn = 6,
    kJoin = 7,
    kWhere = 8,
    kGroupBy = 9,
    kHaving = 10,
    kOrderBy = 11
};
// JetQuerySql accepts a kind by testing the range kSelect to kDelete, so a kind added here must
// keep the values contiguous and needs a case in its switch.
enum Kind { kSelect = 1, kMakeTable = 2, kAppend = 3, kUpdate = 4, kDelete = 5 };
// Bits of the flags row.
constexpr int kSelectStar = 0x1, kDistinct = 0x2, kOwnerAccess = 0x4, kDistinctRow = 0x8,
              kTop = 0x10, kPercent = 0x20;

std::string Bracket(const CString& name) {
    return "[" + name.str() + "]";
}

// A field name of a column row: bracketed unless it is already written as an
// expression ([name] or table.name).
std::string FieldText(const CString& name) {
    // Total becomes [Total], while Orders.Total and [Order Total] pass through unchanged.
    if (name.Find('[') >= 0 || name.Find('.') >= 0)
        return name.str();
    return Bracket(name);
}

// Codes without a case, 10 among them, come out as Text, so an unknown type does not make the
// query fail.
const char* ParameterType(int daoType) {
    switch (daoType) {
    case 1:
        return "Bit";
    case 2:
        return "Byte";
    case 3:
        return "Short";
    case 4:
        return "Long";
    case 5:
        return "Currency";
    case 6:
        return "IEEESingle";
    case 7:
        return "IEEEDouble";
    case 8:
        return "DateTime";
    case 9:
        return "Binary";
    case 11:
        return "LongBinary";
    case 12:
        return "Memo";
    case 15:
        return "Guid";
    default:
        return "Text";
    }
}

std::string JoinTexts(const std::vector<std::string>& v, const char* sep) {
    std::string out;
    // The separator goes in only once out holds text, so an empty list gives "" and a single entry
    // stands alone.
    for (auto& s : v)
        out += (out.empty() ? "" : sep) + s;
    return out;
}

// The FROM list: tables joined as the join rows say, the others by commas.
// false when the joins do not form trees of the listed tables.
bool FromClause(const std::vector<const JetQueryRow*>& tables,
                const std::vector<const JetQueryRow*>& joins, std::string& out) {
    // One entry of the FROM list while joins are folded in. The last ON is held apart from the
    // text so that further field pairs can still be added to it.
    struct Item {
        std::string text; // the table, or the joins so far without the last ON
        std::string on;   // ON of the last join ("" for a lone table)
        // Upper-cased names of the tables merged into this entry, so that a join finds the group
        // through any of its members.
        std::set<std::string> keys;
        std::string Text() const { return on.empty() ? text : text + " ON " + on; }
    };
    auto keyOf = [](const JetQueryRow* t) {
        // An alias replaces the table name as the key, so join rows must refer to an aliased table
        // by its alias. This also keeps two uses of one table apart.
        CString k = t->name2.IsEmpty() ? t->name1 : t->name2;
        k.MakeUpper();
        return k.str();
    };
    std::vector<Item> items;
    for (const JetQueryRow* t : tables) {
        if (t->name1.IsEmpty())
            return false; // a table given as an expression
        std::string text = Bracket(t->name1);
        if (!t->name2.IsEmpty())
            text += " AS " + Bracket(t->name2);
        items.push_back({text, "", {keyOf(t)}});
    }
    // Gives the index of the entry holding the name, or -1. An index holds only until the next
    // erase.
    auto find = [&](const CString& name) -> int {
        CString k = name;
        k.MakeUpper();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].keys.count(k.str()))
                return int(i);
        return -1;
    };
    for (const JetQueryRow* j : joins) {
        int l = find(j->name1), r = find(j->name2);
        if (l < 0 || r < 0 || j->expression.IsEmpty())
            return false;
        if (l == r) {
            // A further field pair of the same join.
            if (items[size_t(l)].on.empty())
                return false;
            // With ([A].x=[B].x) already held, a second pair gives ([A].x=[B].x) AND [A].y=[B].y.
            items[size_t(l)].on += " AND " + j->expression.str();
            continue;
        }
        // Any flag other than 2 or 3 is taken as an inner join.
        const char* kind = j->flag == 2   ? " LEFT JOIN "
                           : j->flag == 3 ? " RIGHT JOIN "
                                          : " INNER JOIN ";
        Item& left = items[size_t(l)];
        Item right = items[size_t(r)];
        if (!right.on.empty())
            return false; // joining two joined groups: not expressible here
        // An entry that is already a join is closed with its ON and put in parentheses before the
        // next table is added. Tables A, B, C with joins A-B and A-C give ([A] INNER JOIN [B] ON
        // (...)) INNER JOIN [C] ON (...).
        std::string leftText = left.on.empty() ? left.text : "(" + left.Text() + ")";
        left.text = leftText + kind + right.text;
        left.on = "(" + j->expression.str() + ")";
        left.keys.insert(right.keys.begin(), right.keys.end());
        // Erasing comes last because it shifts the entries behind r; left must not be used after
        // it.
        items.erase(items.begin() + r);
    }
    std::vector<std::string> texts;
    for (auto& i : items)
        texts.push_back(i.Text());
    out = JoinTexts(texts, ", ");
    return !out.empty();
}

} // namespace

// Rows are matched by name without regard to case and need not be adjacent. The first row of a
// name supplies the tables and attributes; later rows add only their field pair.
std::vector<CDaoRelationInfo> JetRelationsFromRows(const std::vector<JetRelationRow>& rows) {
    std::vector<CDaoRelationInfo> out;
    // Runs parallel to out: pairs[i] holds the indexed field pairs of out[i], so both must grow
    // together.
    std::vector<std::vector<std::pair<int, CDaoRelationFieldInfo>>> pairs;
    for (auto& r : rows) {
        if (r.name.IsEmpty())
            continue;
        size_t i = 0;
        while (i < out.size() && out[i].m_strName.CompareNoCase(r.name) != 0)
            ++i;
        if (i == out.size()) {
            CDaoRelationInfo info;
            info.m_strName = r.name;
            info.m_strTable = r.table;
            info.m_strForeignTable = r.foreignTable;
            info.m_lAttributes = r.attributes;
            out.push_back(info);
            pairs.emplace_back();
        }
        pairs[i].push_back({r.fieldIndex, {r.field, r.foreignField}});
    }
    for (size_t i = 0; i < out.size(); ++i) {
        // A stable sort keeps pairs with the same field index in row order.
        std::stable_sort(pairs[i].begin(), pairs[i].end(),
                         [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& p : pairs[i])
            out[i].m_fields.push_back(p.second);
        out[i].m_nFields = short(out[i].m_fields.size());
    }
    return out;
}

// Clause rows keep their order from the input, since nothing is sorted here. The lists hold
// pointers into rows, which must stay unchanged during the call.
CString JetQuerySql(const std::vector<JetQueryRow>& rows) {
    // Without a type row the query counts as a select, and without a flags row no option is set.
    int kind = kSelect, flags = 0;
    CString top, target;
    std::vector<const JetQueryRow*> params, tables, columns, joins;
    std::vector<std::string> where, group, having, order;
    for (auto& r : rows) {
        switch (r.attribute) {
        case kType:
            kind = r.flag;
            break;
        case kTarget:
            target = r.name1;
            if (!r.name2.IsEmpty())
                return CString(); // a target in another database
            break;
        case kParameter:
            params.push_back(&r);
            break;
        case kFlags:
            flags = r.flag;
            top = r.name1;
            break;
        case kTable:
            tables.push_back(&r);
            break;
        case kColumn:
            columns.push_back(&r);
            break;
        case kJoin:
            joins.push_back(&r);
            break;
        case kWhere:
            where.push_back(r.expression.str());
            break;
        case kGroupBy:
            group.push_back(r.expression.str());
            break;
        case kHaving:
            having.push_back(r.expression.str());
            break;
        case kOrderBy: {
            CString dir = r.name1;
            dir.MakeUpper();
            // Only the first letter counts, in either case; anything not starting with D sorts
            // ascending.
            order.push_back(r.expression.str() + (dir.Left(1) == "D" ? " DESC" : ""));
            break;
        }
        default:
            break;
        }
    }
    // Every supported kind needs at least one table, so a select of constants alone also gives "".
    if (kind < kSelect || kind > kDelete || tables.empty())
        return CString();
    std::string from;
    if (!FromClause(tables, joins, from))
        return CString();

    std::string sql;
    if (!params.empty()) {
        std::vector<std::string> p;
        for (auto* r : params)
            p.push_back(Bracket(r->name1) + " " + ParameterType(r->flag));
        sql += "PARAMETERS " + JoinTexts(p, ", ") + ";\n";
    }
    // The select list: "expression AS [alias]"; the star flag adds "*".
    std::vector<std::string> list;
    if (flags & kSelectStar)
        list.push_back("*");
    // This runs for all kinds, so the append and update cases below can rely on each column having
    // an expression.
    for (auto* c : columns) {
        if (c->expression.IsEmpty())
            return CString();
        std::string item = c->expression.str();
        // An update names its field through name2 and has no select list, so it gets no alias.
        if (!c->name1.IsEmpty() && kind != kUpdate)
            item += " AS " + Bracket(c->name1);
        list.push_back(item);
    }
    // The clauses after FROM or SET, each left out when it has no rows. Update and delete pass
    // false, which drops the order rows.
    auto tail = [&](bool withOrder) {
        std::string t;
        if (!where.empty())
            t += "\nWHERE " + JoinTexts(where, " AND ");
        if (!group.empty())
            t += "\nGROUP BY " + JoinTexts(group, ", ");
        if (!having.empty())
            t += "\nHAVING " + JoinTexts(having, " AND ");
        if (withOrder && !order.empty())
            t += "\nORDER BY " + JoinTexts(order, ", ");
        return t;
    };
    std::string head = "SELECT ";
    // DISTINCT wins when both distinct flags are set.
    if (flags & kDistinct)
        head += "DISTINCT ";
    else if (flags & kDistinctRow)
        head += "DISTINCTROW ";
    if ((flags & kTop) && !top.IsEmpty())
        head += "TOP " + top.str() + ((flags & kPercent) ? " PERCENT " : " ");
    switch (kind) {
    case kSelect:
        if (list.empty())
            return CString();
        sql += head + JoinTexts(list, ", ") + "\nFROM " + from + tail(true);
        break;
    case kMakeTable:
        if (list.empty() || target.IsEmpty())
            return CString();
        sql += head + JoinTexts(list, ", ") + " INTO " + Bracket(target) + "\nFROM " + from +
               tail(true);
        break;
    case kAppend: {
        if (target.IsEmpty() || columns.empty())
            return CString();
        // The target fields are the columns' second names.
        std::vector<std::string> fields, values;
        // Fields and values are filled in step so that they match by position; aliases are left
        // out of the values.
        for (auto* c : columns) {
            if (c->name2.IsEmpty())
                return CString();
            fields.push_back(FieldText(c->name2));
            values.push_back(c->expression.str());
        }
        sql += "INSERT INTO " + Bracket(target) + " (" + JoinTexts(fields, ", ") + ")\n" + head +
               JoinTexts(values, ", ") + "\nFROM " + from + tail(true);
        break;
    }
    case kUpdate: {
        std::vector<std::string> sets;
        for (auto* c : columns) {
            if (c->name2.IsEmpty())
                return CString();
            sets.push_back(FieldText(c->name2) + " = " + c->expression.str());
        }
        if (sets.empty())
            return CString();
        sql += "UPDATE " + from + "\nSET " + JoinTexts(sets, ", ") + tail(false);
        break;
    }
    case kDelete:
        // A delete without columns or star flag still gets "*".
        sql += "DELETE " + (list.empty() ? std::string("*") : JoinTexts(list, ", ")) + "\nFROM " +
               from + tail(false);
        break;
    }
    (void)kOwnerAccess;
    return CString(sql + ";");
}
