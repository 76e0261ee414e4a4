// Translation of the engine's SQL dialect into SQLite's. The translator
// tokenizes the whole text and emits only tokens it knows: keywords from a
// fixed list, quoted identifiers, validated numbers and operators. Text and
// date literals become bound parameters, so no literal text ever becomes SQL.
#include "platform/dao/daoimpl.h"

#include "platform/core/dbcs.h"

#include <cctype>
#include <cstdlib>
#include <set>

namespace zvdao {

namespace {

// Bracket and Ident are both names, kept apart because only an Ident can be a keyword, function or
// constant; [Order] is therefore usable as a field name where the bare word ORDER is not.
enum class Tk { Ident, Bracket, String, Date, Number, Op, End };

// begin and end are byte offsets into the statement, filled in by Tokenize after the token is
// pushed; ParseActionStatement cuts the original text by them. The text field alone would not do,
// because a string's quotes and a name's brackets are already removed from it.
struct Token {
    Tk kind;
    std::string text;          // code-page bytes; for String the unescaped value
    size_t begin = 0, end = 0; // where the token stands in the statement
};

[[noreturn]] void SyntaxError() {
    DaoThrow(daoerr::SyntaxError);
}

// Bytes from 0x80 up count as name characters, so double-byte names need no brackets.
bool IsIdentByte(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

// The result always ends with an End token, so a reader standing on any other token may look one
// ahead without a bounds check. No token is ever made for a question mark, so each placeholder in
// the translated SQL stems from a literal.
std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0, n = s.size();
    size_t counted = 0, start = 0;
    // Closes the token pushed in the last round and marks where the next one starts. A round that
    // only skipped a blank pushed nothing, so just the start moves on: in "a = 5" the tokens get
    // the ranges 0-1, 2-3 and 4-5.
    auto place = [&] {
        if (out.size() > counted) {
            out.back().begin = start;
            out.back().end = i;
            counted = out.size();
        }
        start = i;
    };
    while (i < n) {
        place();
        unsigned char c = (unsigned char)s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '[') {
            size_t j = i + 1;
            std::string name;
            while (j < n && s[j] != ']') {
                // In a double-byte code page the second byte of a character can have the value of
                // a closing bracket, so the pair is copied whole; tested byte by byte, the name
                // could end in the middle of a character.
                if (IsDBCSLeadByte(BYTE(s[j])) && j + 1 < n) {
                    name += s[j];
                    name += s[j + 1];
                    j += 2;
                } else
                    name += s[j++];
            }
            if (j >= n || name.empty())
                SyntaxError();
            out.push_back({Tk::Bracket, name});
            i = j + 1;
            continue;
        }
        if (c == '\'' || c == '"') {
            char q = char(c);
            size_t j = i + 1;
            std::string v;
            for (;;) {
                if (j >= n)
                    SyntaxError();
                // A doubled quote stands for one quote inside the text: 'it''s' yields it's. The
                // other kind of quote needs no doubling.
                if (s[j] == q) {
                    if (j + 1 < n && s[j + 1] == q) {
                        v += q;
                        j += 2;
                        continue;
                    }
                    break;
                }
                if (IsDBCSLeadByte(BYTE(s[j])) && j + 1 < n) {
                    v += s[j];
                    v += s[j + 1];
                    j += 2;
                } else
                    v += s[j++];
            }
            out.push_back({Tk::String, v});
            i = j + 1;
            continue;
        }
        // The text between the marks is taken unread; ParseDateLiteral checks it when Translate
        // reaches the token.
        if (c == '#') {
            size_t j = s.find('#', i + 1);
            if (j == std::string::npos)
                SyntaxError();
            out.push_back({Tk::Date, s.substr(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        // Numbers are the one literal copied into the SQL as text, so the scan admits nothing but
        // digits, one point and a complete exponent. In "1e" the exponent has no digit and is left
        // out, and the e that remains is then refused as a name character touching the number.
        if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit((unsigned char)s[i + 1]))) {
            size_t j = i;
            while (j < n && std::isdigit((unsigned char)s[j]))
                ++j;
            if (j < n && s[j] == '.') {
                ++j;
                while (j < n && std::isdigit((unsigned char)s[j]))
                    ++j;
            }
            if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < n && std::isdigit((unsigned char)s[k])) {
                    j = k;
                    while (j < n && std::isdigit((unsigned char)s[j]))
                        ++j;
                }
            }
            if (j < n && IsIdentByte((unsigned char)s[j]))
                SyntaxError();
            out.push_back({Tk::Number, s.substr(i, j - i)});
            i = j;
            continue;
        }
        if (IsIdentByte(c)) {
            size_t j = i;
            while (j < n && IsIdentByte((unsigned char)s[j])) {
                if (IsDBCSLeadByte(BYTE(s[j])) && j + 1 < n)
                    j += 2;
                else
                    ++j;
            }
            out.push_back({Tk::Ident, s.substr(i, j - i)});
            i = j;
            continue;
        }
        // The two-character operators are tried before the single ones, otherwise "<=" would come
        // out as "<" and "=" with a space between.
        static const char* two[] = {"<>", "<=", ">=", "!="};
        bool matched = false;
        for (const char* t : two) {
            if (s.compare(i, 2, t) == 0) {
                out.push_back({Tk::Op, std::string(t) == "!=" ? "<>" : t});
                i += 2;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // An exclamation mark on its own becomes a dot, so [Orders]![ID] reads as [Orders].[ID]. A
        // byte outside this list ends in a syntax error.
        if (std::string("=<>+-*/&(),.;!").find(char(c)) != std::string::npos) {
            out.push_back({Tk::Op, std::string(1, char(c) == '!' ? '.' : char(c))});
            ++i;
            continue;
        }
        SyntaxError();
    }
    // The last token has no following round to close it, so its end is set here.
    place();
    out.push_back({Tk::End, "", n, n});
    return out;
}

// Works byte by byte and can change the second byte of a double-byte character, so the result
// serves only for comparing with ASCII words; names are emitted from the token's own text.
std::string Upper(const std::string& s) {
    std::string u = s;
    for (auto& c : u)
        c = char(std::toupper((unsigned char)c));
    return u;
}

// An unbracketed word found here is never taken as a name, either in Translate or in
// ParseActionStatement. Adding a word makes existing statements fail that use it bare as a field
// name.
const std::set<std::string>& Keywords() {
    static const std::set<std::string> k = {
        "SELECT", "DISTINCT", "FROM",   "WHERE",  "ORDER", "GROUP",  "BY",    "HAVING", "ASC",
        "DESC",   "AND",      "OR",     "NOT",    "LIKE",  "IS",     "NULL",  "IN",     "BETWEEN",
        "AS",     "ON",       "INNER",  "LEFT",   "RIGHT", "OUTER",  "JOIN",  "UNION",  "ALL",
        "INSERT", "INTO",     "VALUES", "UPDATE", "SET",   "DELETE", "EXISTS"};
    return k;
}

// The argument must be in upper case already. A null result makes Translate refuse the statement,
// so a function of the database can be called only when it is listed here.
const char* FunctionName(const std::string& upper) {
    static const std::pair<const char*, const char*> f[] = {
        {"COUNT", "COUNT"}, {"SUM", "SUM"},     {"AVG", "AVG"},     {"MIN", "MIN"},
        {"MAX", "MAX"},     {"ABS", "ABS"},     {"UCASE", "UPPER"}, {"LCASE", "LOWER"},
        {"LEN", "LENGTH"},  {"UPPER", "UPPER"}, {"LOWER", "LOWER"}, {"LENGTH", "LENGTH"},
        {"TRIM", "TRIM"},   {"ROUND", "ROUND"}, {"IIF", "IIF"}};
    for (auto& p : f)
        if (upper == p.first)
            return p.second;
    return nullptr;
}

// Date literal of the engine's SQL: month/day/year or year-month-day, an
// optional time.
double ParseDateLiteral(const std::string& text) {
    std::string s = text;
    int v[3] = {0, 0, 0};
    size_t i = 0;
    int n = 0;
    auto skipBlank = [&] {
        while (i < s.size() && s[i] == ' ')
            ++i;
    };
    skipBlank();
    bool hasDate = false;
    // Remembers the start so that a literal without a date can be read again as a time. "10:30"
    // gives one number and stops at the colon; fewer than three numbers means no date, and the
    // time part rereads from 10.
    size_t save = i;
    while (n < 3 && i < s.size() && std::isdigit((unsigned char)s[i])) {
        long x = 0;
        size_t st = i;
        while (i < s.size() && std::isdigit((unsigned char)s[i]) && i - st < 5)
            x = x * 10 + (s[i++] - '0');
        v[n++] = int(x);
        if (n < 3 && i < s.size() && (s[i] == '/' || s[i] == '-'))
            ++i;
        else
            break;
    }
    // A literal with only a time keeps this date, the day zero of OLE dates, so its value is just
    // the fraction of the day.
    int y = 1899, m = 12, d = 30;
    if (n == 3) {
        hasDate = true;
        // A first number above 31 can be neither month nor day, so 2024-03-05 is read year first
        // and 3/5/2024 month first. Two-digit years are widened only in the month-first form: 29
        // becomes 2029, 30 becomes 1930.
        if (v[0] > 31) {
            y = v[0];
            m = v[1];
            d = v[2];
        } else {
            m = v[0];
            d = v[1];
            y = v[2];
            if (y < 100)
                y += y < 30 ? 2000 : 1900;
        }
    } else {
        i = save;
    }
    skipBlank();
    int hh = 0, mi = 0, ss = 0;
    if (i < s.size()) {
        int t[3] = {0, 0, 0}, k = 0;
        while (k < 3 && i < s.size() && std::isdigit((unsigned char)s[i])) {
            int x = 0;
            size_t st = i;
            while (i < s.size() && std::isdigit((unsigned char)s[i]) && i - st < 3)
                x = x * 10 + (s[i++] - '0');
            t[k++] = x;
            if (i < s.size() && s[i] == ':')
                ++i;
            else
                break;
        }
        // A lone hour is refused even with AM or PM: "5 PM" stops here with one part read, "5:00
        // PM" passes.
        if (k < 2 && !(k == 0 && !hasDate))
            SyntaxError();
        hh = t[0];
        mi = t[1];
        ss = t[2];
        skipBlank();
        std::string rest = Upper(s.substr(i));
        // Twelve is the special case on both sides: 12:30 PM stays 12:30 and 12:30 AM becomes
        // 0:30, while 1:30 PM becomes 13:30.
        if (rest == "PM") {
            if (hh < 12)
                hh += 12;
        } else if (rest == "AM") {
            if (hh == 12)
                hh = 0;
        } else if (!rest.empty())
            SyntaxError();
    } else if (!hasDate) {
        SyntaxError();
    }
    DATE out;
    if (!OleDateFromParts(y, m, d, hh, mi, ss, out))
        SyntaxError();
    return out;
}

// The values index the arrays parts and params of Emitter, which have eight places for these eight
// values; a new clause needs both arrays enlarged.
enum class Clause { None, Select, From, Where, Group, Having, Order, Other };

// Collects SQL text and bound values separately for each clause. The clauses are joined only at
// the end, and keeping each value with its clause lets the values be joined in the same order as
// their placeholders.
struct Emitter {
    explicit Emitter(Db& d) : db(d) {}
    Db& db;
    const TableDef* criteriaTable = nullptr;
    std::vector<const TableDef*> scope;
    Clause clause = Clause::None;
    std::string parts[8];
    std::vector<Param> params[8];
    std::string& Out() { return parts[int(clause)]; }
    std::vector<Param>& Params() { return params[int(clause)]; }

    // The first table in scope that has the field wins, so with the same field name in two tables
    // the type comes from the one named first, or from the criteria table, which is put in front.
    const CDaoFieldInfo* Resolve(const CString& name) {
        for (const TableDef* t : scope)
            if (const CDaoFieldInfo* f = t->Field(name))
                return f;
        return nullptr;
    }
    bool KnownTable(const CString& name) { return db.FindTable(name) || db.FindQuery(name); }
};

} // namespace

// Makes one pass over the tokens, writing each to the current clause and noting what kind of query
// it is. A non-null criteriaTable selects criteria mode: everything then goes to the WHERE part,
// and the words that would switch clauses are not acted on.
static Translated Translate(Db& db, const CString& text, const TableDef* criteriaTable) {
    std::vector<Token> toks = Tokenize(text.str());
    Emitter e(db);
    Translated tr;
    bool criteria = criteriaTable != nullptr || text.IsEmpty();
    if (criteriaTable)
        e.scope.push_back(criteriaTable);
    // Tables named anywhere in the statement give the fields in scope.
    for (auto& t : toks)
        if (t.kind == Tk::Bracket || t.kind == Tk::Ident)
            if (TableDef* td = db.FindTable(CString(t.text)))
                if (td != criteriaTable)
                    e.scope.push_back(td);
    size_t i = 0;
    if (toks[0].kind == Tk::Ident && Upper(toks[0].text) == "PARAMETERS") {
        // PARAMETERS name type[, ...];  -- declarations only, counted.
        int count = 1;
        // Only the commas up to the semicolon are counted: "PARAMETERS a Text, b Long;" gives 2.
        // The declarations themselves never reach the SQL, and translation resumes after the
        // semicolon.
        for (i = 1; toks[i].kind != Tk::End; ++i) {
            if (toks[i].kind == Tk::Op && toks[i].text == ",")
                ++count;
            if (toks[i].kind == Tk::Op && toks[i].text == ";")
                break;
        }
        if (toks[i].kind == Tk::End)
            SyntaxError();
        tr.parameters = count;
        ++i;
    }
    e.clause = criteria ? Clause::Where : Clause::Other;
    // Minus one means no TOP was given, so that TOP 0 still produces a LIMIT 0.
    long top = -1;
    bool distinct = false, join = false, fromComma = false, union_ = false;
    int fromNames = 0;
    bool selectPlain = true;
    int depth = 0;
    bool isSelect = false;
    for (; toks[i].kind != Tk::End; ++i) {
        const Token& t = toks[i];
        const Token& next = toks[i + 1];
        // Bound to the clause in force before this token. A word that switches the clause leaves
        // without writing, since its text is put back when the parts are joined; the next round
        // picks up the new clause.
        std::string& out = e.Out();
        switch (t.kind) {
        case Tk::String: {
            // The explicit collation on the placeholder governs the comparison in SQLite, whatever
            // collation the column on the other side has.
            out += "? COLLATE ZVJA ";
            e.Params().push_back({Param::Text, ToUtf8(CString(t.text)), 0});
            if (e.clause == Clause::Select)
                selectPlain = false;
            break;
        }
        case Tk::Date:
            out += "? ";
            e.Params().push_back({Param::Real, "", ParseDateLiteral(t.text)});
            if (e.clause == Clause::Select)
                selectPlain = false;
            break;
        case Tk::Number:
            out += t.text + " ";
            if (e.clause == Clause::Select)
                selectPlain = false;
            break;
        case Tk::Op:
            if (t.text == ";") {
                if (next.kind != Tk::End)
                    SyntaxError();
                break;
            }
            if (t.text == "&") {
                out += "|| ";
                break;
            }
            if (t.text == "(")
                ++depth;
            // Catches a closing bracket that comes too early, which the total after the loop would
            // miss: in ")(" the depth ends at zero.
            if (t.text == ")") {
                if (--depth < 0)
                    SyntaxError();
            }
            // A star stands for all columns only when it comes first in the list. In COUNT(*) the
            // list already holds text, so the star marks it as computed instead.
            if (e.clause == Clause::Select) {
                if (t.text == "*" && tr.selectStar == false && out.empty())
                    tr.selectStar = true;
                else if (t.text != ",")
                    selectPlain = false;
            }
            if (e.clause == Clause::From && t.text == ",")
                fromComma = true;
            // The space after every token also keeps neighbouring operators apart: two minus signs
            // come out as "- -" and cannot start an SQL comment.
            out += t.text + " ";
            break;
        case Tk::Ident:
        case Tk::Bracket: {
            std::string up = Upper(t.text);
            // Keywords are excluded because IN ( and VALUES ( look like calls. A bracketed name is
            // never a function.
            if (t.kind == Tk::Ident && next.kind == Tk::Op && next.text == "(" &&
                !Keywords().count(up)) {
                const char* fn = FunctionName(up);
                if (!fn)
                    SyntaxError();
                out += std::string(fn) + " ";
                if (e.clause == Clause::Select)
                    selectPlain = false;
                break;
            }
            if (t.kind == Tk::Ident && Keywords().count(up)) {
                // Inside brackets these words belong to a subquery and are written where they
                // stand: in "WHERE ID IN (SELECT ID FROM T)" the whole subquery stays in the WHERE
                // part.
                if (depth == 0 && !criteria) {
                    if (up == "SELECT" && e.clause == Clause::Other && !isSelect) {
                        isSelect = true;
                        e.clause = Clause::Select;
                        break;
                    }
                    // In a DELETE no SELECT came before, so FROM is written in place and the table
                    // name follows it in the same part.
                    if (up == "FROM" && (e.clause == Clause::Select || e.clause == Clause::Other)) {
                        if (e.clause == Clause::Other)
                            out += "FROM ";
                        else
                            e.clause = Clause::From;
                        break;
                    }
                    if (up == "WHERE") {
                        e.clause = Clause::Where;
                        break;
                    }
                    if (up == "GROUP" && Upper(next.text) == "BY") {
                        e.clause = Clause::Group;
                        ++i;
                        break;
                    }
                    if (up == "HAVING") {
                        e.clause = Clause::Having;
                        break;
                    }
                    if (up == "ORDER" && Upper(next.text) == "BY") {
                        e.clause = Clause::Order;
                        ++i;
                        break;
                    }
                    if (up == "UNION")
                        union_ = true;
                }
                if (up == "JOIN" || up == "ON")
                    join = true;
                if (up == "DISTINCT" && e.clause == Clause::Select) {
                    distinct = true;
                    out += "DISTINCT ";
                    break;
                }
                out += up + " ";
                break;
            }
            if (t.kind == Tk::Ident && e.clause == Clause::Select && up == "DISTINCTROW")
                break;
            // SQLite has no TOP, so the number is kept aside and becomes a LIMIT at the end.
            // Without a number behind it, TOP is treated as an ordinary name.
            if (t.kind == Tk::Ident && e.clause == Clause::Select && up == "TOP" &&
                next.kind == Tk::Number) {
                top = std::atol(next.text.c_str());
                ++i;
                break;
            }
            // The constants and MOD apply only when no field or table has that name, and never to
            // a bracketed word, so a field called No keeps working. True is written as -1.
            if (t.kind == Tk::Ident && !e.Resolve(CString(t.text)) &&
                !e.KnownTable(CString(t.text))) {
                if (up == "TRUE" || up == "YES" || up == "ON") {
                    out += "-1 ";
                    break;
                }
                if (up == "FALSE" || up == "NO" || up == "OFF") {
                    out += "0 ";
                    break;
                }
                if (up == "MOD") {
                    out += "% ";
                    break;
                }
            }
            // A name, possibly qualified: name.name...
            std::string chain = QuoteIdent(CString(t.text));
            CString last = CString(t.text);
            // Takes in the whole qualified name; the last part is the field whose type is looked
            // up. In t.* the star is no name, so the loop stops before the dot.
            while (toks[i + 1].kind == Tk::Op && toks[i + 1].text == "." &&
                   (toks[i + 2].kind == Tk::Ident || toks[i + 2].kind == Tk::Bracket)) {
                last = CString(toks[i + 2].text);
                chain += "." + QuoteIdent(last);
                i += 2;
                if (e.clause == Clause::Select)
                    selectPlain = false;
            }
            // An alias counts as a second name: "FROM Orders AS O" gives 2, so the statement is
            // not taken as a single-table one.
            if (e.clause == Clause::From)
                ++fromNames;
            const CDaoFieldInfo* f = e.Resolve(last);
            bool cond = e.clause == Clause::Where || e.clause == Clause::Having || join;
            // The column holds the amount times 10000, so a condition divides it: a stored 125000
            // is compared as 12.5. The divisor is written as 10000.0 because SQLite would divide
            // two integers without the fraction and give 12.
            if (f && f->m_nType == dbCurrency && cond && e.clause != Clause::From)
                out += "(" + chain + " / 10000.0) ";
            else if (f && (f->m_nType == dbText || f->m_nType == dbMemo) &&
                     e.clause == Clause::Order)
                out += chain + " COLLATE ZVJA ";
            else
                out += chain + " ";
            if (e.clause == Clause::Select) {
                if (f)
                    tr.columns.push_back(f->m_strName);
                else
                    selectPlain = false;
            }
            break;
        }
        case Tk::End:
            break;
        }
    }
    if (depth != 0)
        SyntaxError();
    auto& P = e.parts;
    auto& Q = e.params;
    auto idx = [](Clause c) { return int(c); };
    if (criteria) {
        tr.sql = P[idx(Clause::Where)];
        tr.params = Q[idx(Clause::Where)];
        tr.where = tr.sql;
        tr.whereParams = tr.params;
        return tr;
    }
    // The parts are put back in the order SQL demands, with LIMIT last so that it cuts the rows
    // after sorting.
    if (isSelect) {
        tr.sql = "SELECT " + P[idx(Clause::Select)];
        if (!P[idx(Clause::From)].empty())
            tr.sql += "FROM " + P[idx(Clause::From)];
        if (!P[idx(Clause::Where)].empty())
            tr.sql += "WHERE " + P[idx(Clause::Where)];
        if (!P[idx(Clause::Group)].empty())
            tr.sql += "GROUP BY " + P[idx(Clause::Group)];
        if (!P[idx(Clause::Having)].empty())
            tr.sql += "HAVING " + P[idx(Clause::Having)];
        if (!P[idx(Clause::Order)].empty())
            tr.sql += "ORDER BY " + P[idx(Clause::Order)];
        tr.sql += P[idx(Clause::Other)];
        if (top >= 0)
            tr.sql += " LIMIT " + std::to_string(top);
        // Placeholders are filled by position, so this order must match the order in which the
        // parts were joined above; otherwise values would be bound to the wrong ones.
        for (Clause c : {Clause::Select, Clause::From, Clause::Where, Clause::Group, Clause::Having,
                         Clause::Order, Clause::Other})
            tr.params.insert(tr.params.end(), Q[idx(c)].begin(), Q[idx(c)].end());
        bool plainFrom = fromNames == 1 && !fromComma && !join && !union_ &&
                         Q[idx(Clause::From)].empty() && P[idx(Clause::Group)].empty() &&
                         P[idx(Clause::Having)].empty() && P[idx(Clause::Other)].empty();
        if (plainFrom && !distinct && top < 0 && Q[idx(Clause::Select)].empty()) {
            // The one name of the FROM clause.
            for (size_t k = 0; toks[k].kind != Tk::End; ++k) {
                if (toks[k].kind == Tk::Ident && Upper(toks[k].text) == "FROM") {
                    const Token& n = toks[k + 1];
                    if (n.kind == Tk::Ident || n.kind == Tk::Bracket) {
                        if (db.FindTable(CString(n.text))) {
                            tr.singleTable = true;
                            tr.table = db.FindTable(CString(n.text))->name;
                        }
                    }
                    break;
                }
            }
        }
        // Plain means a lone star or a list of known fields, not a mixture: "SELECT *, ID" has
        // both and fails.
        tr.plainColumns = selectPlain && (tr.selectStar ? tr.columns.empty() : !tr.columns.empty());
        // The condition and the order are also handed out on their own, each with its values, so
        // they can be used in another statement without taking the SQL apart.
        tr.where = P[idx(Clause::Where)];
        tr.whereParams = Q[idx(Clause::Where)];
        tr.orderBy = P[idx(Clause::Order)];
        tr.orderParams = Q[idx(Clause::Order)];
    } else {
        tr.sql = P[idx(Clause::Other)];
        tr.params = Q[idx(Clause::Other)];
        for (Clause c : {Clause::Where, Clause::Order})
            if (!P[idx(c)].empty()) {
                tr.sql += (c == Clause::Where ? "WHERE " : "ORDER BY ") + P[idx(c)];
                tr.params.insert(tr.params.end(), Q[idx(c)].begin(), Q[idx(c)].end());
            }
    }
    return tr;
}

Translated TranslateStatement(Db& db, const CString& sql) {
    // Without this test an empty text would put Translate into criteria mode.
    if (sql.IsEmpty())
        SyntaxError();
    return Translate(db, sql, nullptr);
}

Translated TranslateCriteria(Db& db, const CString& criteria, const TableDef* table) {
    // Stands in when no table is given, because a null pointer would make Translate read the
    // criterion as a statement. Field types then come only from tables named in the criterion
    // itself.
    static const TableDef empty;
    CString c = criteria;
    c.Trim();
    if (c.IsEmpty())
        SyntaxError();
    return Translate(db, c, table ? table : &empty);
}

namespace {
[[noreturn]] void NotCheckable() {
    DaoThrow(daoerr::InvalidOperation,
             "Only INSERT INTO, UPDATE and DELETE statements on a single table can be executed.");
}
} // namespace

// Splits the statement without translating it: values and conditions are cut from the source text
// and stay in the engine's dialect. "UPDATE T SET a = 1, b = 'x' WHERE id = 3" gives the columns a
// and b, the values 1 and 'x' with its quotes, and the condition id = 3.
ActionStatement ParseActionStatement(const CString& sql) {
    const std::string& text = sql.str();
    std::vector<Token> toks = Tokenize(text);
    // From here on last is the exclusive end of the statement, less one closing semicolon; a
    // semicolon found before it is an error.
    size_t last = toks.size() - 1; // the End token
    if (last > 0 && toks[last - 1].kind == Tk::Op && toks[last - 1].text == ";")
        --last;
    if (toks[0].kind == Tk::Ident && Upper(toks[0].text) == "PARAMETERS")
        DaoThrow(3061, "The statement expects parameters.");
    for (size_t k = 0; k < last; ++k)
        if (toks[k].kind == Tk::Op && toks[k].text == ";")
            SyntaxError();
    if (last == 0)
        SyntaxError();
    // The test against last lets the code below probe any position, even past the end, and simply
    // get false.
    auto isKw = [&](size_t k, const char* kw) {
        return k < last && toks[k].kind == Tk::Ident && Upper(toks[k].text) == kw;
    };
    auto isOp = [&](size_t k, const char* op) {
        return k < last && toks[k].kind == Tk::Op && toks[k].text == op;
    };
    auto slice = [&](size_t a, size_t b) {
        // An empty stretch is an error, which is how "VALUES (1,)" and a SET without a value are
        // refused.
        if (a >= b)
            SyntaxError();
        return CString(text.substr(toks[a].begin, toks[b - 1].end - toks[a].begin));
    };
    // A plain name: [bracketed] or a word that is no keyword.
    auto name = [&](size_t k) -> CString {
        if (k < last && (toks[k].kind == Tk::Bracket ||
                         (toks[k].kind == Tk::Ident && !Keywords().count(Upper(toks[k].text)))))
            return CString(toks[k].text);
        SyntaxError();
    };
    // The end of an expression starting at k: a comma, a closing bracket or
    // the keyword stop at the outer level.
    auto expressionEnd = [&](size_t k, const char* stop) {
        // Only the outer level counts: from the start of "ROUND(a, 2), b" it stops at the second
        // comma, and a WHERE within a bracketed subquery does not end the expression. With no stop
        // found it returns last.
        int depth = 0;
        for (; k < last; ++k) {
            if (isOp(k, "("))
                ++depth;
            else if (isOp(k, ")")) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && (isOp(k, ",") || (stop && isKw(k, stop))))
                break;
        }
        return k;
    };

    ActionStatement a;
    size_t i = 0;
    if (isKw(0, "INSERT")) {
        a.kind = ActionStatement::Insert;
        if (!isKw(1, "INTO"))
            SyntaxError();
        a.table = name(2);
        i = 3;
        if (isOp(i, "."))
            NotCheckable();
        if (isOp(i, "(")) {
            // The name moves i on to the comma or bracket after it, and the loop step then skips
            // the comma. An empty list fails because the closing bracket is not a name.
            for (++i;; ++i) {
                a.columns.push_back(name(i++));
                if (isOp(i, ")"))
                    break;
                if (!isOp(i, ","))
                    SyntaxError();
            }
            ++i;
        }
        if (isKw(i, "VALUES")) {
            if (!isOp(++i, "("))
                SyntaxError();
            for (++i;;) {
                size_t e = expressionEnd(i, nullptr);
                a.values.push_back(slice(i, e));
                i = e;
                if (isOp(i, ")"))
                    break;
                if (!isOp(i, ","))
                    SyntaxError();
                ++i;
            }
            // Nothing may follow the closing bracket, so one statement gives one record: "VALUES
            // (1), (2)" is refused.
            if (i + 1 != last)
                SyntaxError();
        } else if (isKw(i, "SELECT")) {
            a.select = slice(i, last);
        } else {
            SyntaxError();
        }
        return a;
    }
    if (isKw(0, "UPDATE")) {
        a.kind = ActionStatement::Update;
        a.table = name(1);
        if (!isKw(2, "SET"))
            NotCheckable(); // joins, several tables
        for (i = 3;;) {
            CString column = name(i++);
            // [table].[field]: the qualifier must be the updated table.
            if (isOp(i, ".")) {
                // Naming another table here would mean a statement over several tables, which
                // cannot be run record by record.
                if (!SameName(column, a.table))
                    NotCheckable();
                column = name(i + 1);
                i += 2;
            }
            if (!isOp(i++, "="))
                SyntaxError();
            size_t e = expressionEnd(i, "WHERE");
            a.columns.push_back(column);
            a.values.push_back(slice(i, e));
            i = e;
            if (isOp(i, ",")) {
                ++i;
                continue;
            }
            break;
        }
    } else if (isKw(0, "DELETE")) {
        a.kind = ActionStatement::Delete;
        i = 1;
        // DELETE [*] FROM t, DELETE [t].* FROM t, DELETE t FROM t
        if (isOp(i, "*"))
            ++i;
        else if (!isKw(i, "FROM")) {
            CString target = name(i++);
            if (isOp(i, ".") && isOp(i + 1, "*"))
                i += 2;
            if (!isKw(i, "FROM"))
                SyntaxError();
            if (!SameName(target, name(i + 1)))
                NotCheckable();
        }
        if (!isKw(i, "FROM"))
            SyntaxError();
        a.table = name(i + 1);
        i += 2;
    } else {
        NotCheckable();
    }
    // Shared by UPDATE and DELETE; an INSERT has returned by now. The where text stays empty when
    // there is no condition, but a WHERE with nothing behind it is a syntax error in slice, so a
    // cut-off DELETE does not pass as one without a condition.
    if (i < last) {
        if (!isKw(i, "WHERE"))
            NotCheckable(); // joins, several tables, ORDER BY ...
        a.where = slice(i + 1, last);
    }
    return a;
}

// The values take consecutive places from first on, in list order: with first at 3, two values go
// to 3 and 4. This leaves lower places for values the caller binds itself.
void BindParams(Stmt& st, const std::vector<Param>& params, int first) {
    int i = first;
    for (auto& p : params) {
        if (p.kind == Param::Text)
            st.Bind(i++, p.text);
        else
            st.Bind(i++, p.real);
    }
}

} // namespace zvdao
