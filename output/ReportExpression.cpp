/*
 * Compiles a template's expression text into a tree of nodes and works out its value against an
 * EvalContext. A recursive-descent parser reads one token ahead and builds the tree; eval then
 * walks it, taking fields, parameters, page variables and totals from the context. The functions
 * in the value namespace hold the rules for nulls, arithmetic, ordering and Spanish text, and the
 * evaluator leans on them for nearly every result. Totals are not computed here: parsing appends
 * their definitions to the caller's list and leaves only an index in the tree, so that list must
 * keep its order for as long as the expression is evaluated.
 */
#include "output/ReportExpression.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/UtilidadesImporteEnLetras.h"
#include "base/Currency.h"
#include "db/Value.h"

namespace report {

namespace {

// Name is a bare word, a parameter or a page variable, and is resolved only on evaluation. Field
// is the dotted dataset form.
enum class Kind { Literal, Field, Name, Unary, Binary, Call, Aggregate };

bool isCurrency(const QVariant& v) { return v.metaType() == QMetaType::fromType<Currency>(); }
// Bool is left out on purpose of the number tests: true + 1 is refused by arith rather than
// counted as 2.
bool isInteger(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}
bool isDouble(const QVariant& v)
{
    return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float;
}
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Never fails: text that does not parse, and types that are neither number nor text, come back as
// a default Currency. Callers that must reject such values check isNumber first, as arith does.
Currency toCurrency(const QVariant& v)
{
    if (isCurrency(v)) return v.value<Currency>();
    if (isInteger(v)) return Currency::fromInt(v.toLongLong());
    if (isDouble(v)) return Currency::fromDouble(v.toDouble());
    if (v.metaType().id() == QMetaType::QString) {
        if (auto c = Currency::parse(v.toString().toStdString())) return *c;
    }
    return Currency();
}
double toDouble(const QVariant& v)
{
    if (isCurrency(v)) return v.value<Currency>().toDouble();
    return v.toDouble();
}

QLocale spanish() { static const QLocale l(QLocale::Spanish, QLocale::Spain); return l; }

QString groupedDecimal(Currency c, int decimals, bool grouping)
{
    return QString::fromStdString(c.toDisplayString(decimals, grouping));
}

} // namespace

namespace value {

bool isNumber(const QVariant& v) { return isCurrency(v) || isInteger(v) || isDouble(v); }

// Decides IIF, and, or and not. Null is false, numbers are true unless zero, and text is true
// unless empty, so the text '0' counts as true. Other types, such as dates, are true whenever they
// hold a value.
bool truth(const QVariant& v)
{
    if (isNull(v)) return false;
    if (v.metaType().id() == QMetaType::Bool) return v.toBool();
    if (isCurrency(v)) return !v.value<Currency>().isZero();
    if (isNumber(v)) return toDouble(v) != 0.0;
    if (v.metaType().id() == QMetaType::QString) return !v.toString().isEmpty();
    return true;
}

// Shared body of the four operators. The checks run from loosest to strictest: nulls, text
// joining, doubles, whole numbers, then Currency, and the first that fits settles the type of the
// result.
static QVariant arith(const QVariant& a, const QVariant& b, char op)
{
    // Only two nulls give null. A single null counts as zero, so null + 5 is 5 and a missing
    // amount does not wipe out a sum.
    if (isNull(a) && isNull(b)) return {};
    // Must come before nulls are replaced by zero: 'a' + null has to give "a", not "a0".
    if (op == '+' && (a.metaType().id() == QMetaType::QString || b.metaType().id() == QMetaType::QString))
        return format(a, {}) + format(b, {});
    QVariant x = isNull(a) ? QVariant(qint64(0)) : a;
    QVariant y = isNull(b) ? QVariant(qint64(0)) : b;
    // One double operand makes the whole operation double, even when the other is Currency.
    if (isDouble(x) || isDouble(y)) {
        double p = toDouble(x), q = toDouble(y);
        switch (op) {
        case '+': return p + q;
        case '-': return p - q;
        case '*': return p * q;
        // Dividing by zero yields null, which prints as nothing, instead of stopping the report.
        // The Currency branch below keeps the same rule.
        default: return q == 0.0 ? QVariant() : QVariant(p / q);
        }
    }
    // Whole numbers stay whole except in division, which goes on to Currency so that 7 / 2 gives
    // 3.5 and not 3.
    if (isInteger(x) && isInteger(y) && op != '/') {
        qint64 p = x.toLongLong(), q = y.toLongLong(), r = 0;
        bool overflow = op == '+' ? __builtin_add_overflow(p, q, &r)
                      : op == '-' ? __builtin_sub_overflow(p, q, &r)
                                  : __builtin_mul_overflow(p, q, &r);
        // On overflow r holds a wrapped value, so it is dropped and the operation is done again in
        // Currency below.
        if (!overflow) return r;
    }
    if (!isNumber(x) || !isNumber(y))
        throw ReportError(QStringLiteral("No se puede operar con valores que no son números."));
    Currency p = toCurrency(x), q = toCurrency(y);
    switch (op) {
    case '+': return QVariant::fromValue(p + q);
    case '-': return QVariant::fromValue(p - q);
    case '*': return QVariant::fromValue(p * q);
    default: return q.isZero() ? QVariant() : QVariant::fromValue(p / q);
    }
}

QVariant add(const QVariant& a, const QVariant& b) { return arith(a, b, '+'); }
QVariant subtract(const QVariant& a, const QVariant& b) { return arith(a, b, '-'); }
QVariant multiply(const QVariant& a, const QVariant& b) { return arith(a, b, '*'); }
QVariant divide(const QVariant& a, const QVariant& b) { return arith(a, b, '/'); }

// Gives -1, 0 or 1 for any pair of values and backs all six comparison operators as well as ABS.
int compare(const QVariant& a, const QVariant& b)
{
    bool na = isNull(a), nb = isNull(b);
    // Null sorts before everything and equals null, so x = null is a usable test in a template,
    // unlike in SQL.
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        // Amounts and whole numbers are compared as Currency, free of binary rounding; only a pair
        // with a double in it is compared as doubles.
        if ((isCurrency(a) || isInteger(a)) && (isCurrency(b) || isInteger(b))) {
            Currency p = toCurrency(a), q = toCurrency(b);
            return p < q ? -1 : (p == q ? 0 : 1);
        }
        double p = toDouble(a), q = toDouble(b);
        return p < q ? -1 : (p == q ? 0 : 1);
    }
    if (a.metaType().id() == QMetaType::QDate && b.metaType().id() == QMetaType::QDate) {
        QDate p = a.toDate(), q = b.toDate();
        return p < q ? -1 : (p == q ? 0 : 1);
    }
    // One date-time is enough here: a plain date on the other side is converted and stands for its
    // midnight.
    if (a.metaType().id() == QMetaType::QDateTime || b.metaType().id() == QMetaType::QDateTime) {
        QDateTime p = a.toDateTime(), q = b.toDateTime();
        return p < q ? -1 : (p == q ? 0 : 1);
    }
    // Anything else is compared as its default text, case-sensitively. The number 10 against the
    // text '9' therefore comes out as less, because "10" sorts before "9".
    int c = QString::compare(format(a, {}), format(b, {}));
    return c < 0 ? -1 : (c == 0 ? 0 : 1);
}

// Turns any value into printed text. An empty format means the default for the type, and the rest
// of this code relies on that form for joining, comparing and the text functions. Format names are
// case-sensitive, and for a number an unknown one falls through to the default.
QString format(const QVariant& v, const QString& fmt)
{
    if (isNull(v)) return {};
    const QString f = fmt.trimmed();
    if (f == QLatin1String("upper")) return format(v, {}).toUpper();
    if (f == QLatin1String("letras")) return ImporteEnLetras(toCurrency(v));
    if (isNumber(v)) {
        if (f == QLatin1String("money")) return groupedDecimal(toCurrency(v), 2, true);
        // A letter and one digit: n groups the thousands, f does not, and the digit is the number
        // of decimals. With f2 the double 12345.678 prints as 12345,68 and with n2 as 12.345,68.
        if (f.size() == 2 && (f[0] == u'n' || f[0] == u'f') && f[1].isDigit()) {
            int decimals = f[1].digitValue();
            if (isDouble(v)) {
                QString s = spanish().toString(v.toDouble(), 'f', decimals);
                return f[0] == u'n' ? s : s.remove(spanish().groupSeparator());
            }
            return groupedDecimal(toCurrency(v), decimals, f[0] == u'n');
        }
        if (f == QLatin1String("int")) return groupedDecimal(toCurrency(v), 0, true);
        // The length of the format is the width: 42 under "0000" prints as 0042. Only whole
        // numbers take this path.
        if (f.startsWith(QLatin1String("0")) && f.size() <= 12 && isInteger(v))
            return QStringLiteral("%1").arg(v.toLongLong(), int(f.size()), 10, QLatin1Char('0'));
        if (isCurrency(v)) {
            // Default: two decimals, or as many as the value needs up to four.
            Currency c = v.value<Currency>();
            // With 1.5 the loop stops at once and prints 1,50; 1.234 differs from itself rounded
            // to two decimals, so a third is added and it prints 1,234.
            int decimals = 2;
            while (decimals < 4 && c.rounded(decimals) != c) ++decimals;
            return groupedDecimal(c, decimals, true);
        }
        if (isDouble(v)) {
            QString s = spanish().toString(v.toDouble(), 'f', 2);
            return s;
        }
        // Whole numbers print ungrouped by default, which suits codes and document numbers; "int"
        // is the format that groups them.
        return QString::number(v.toLongLong());
    }
    switch (v.metaType().id()) {
    case QMetaType::QDate: {
        QDate d = v.toDate();
        if (f.isEmpty() || f == QLatin1String("date")) return d.toString(QStringLiteral("dd/MM/yyyy"));
        // Other patterns go through the Spanish locale so that month and day names come out in
        // Spanish.
        return spanish().toString(d, f);
    }
    case QMetaType::QDateTime: {
        QDateTime d = v.toDateTime();
        if (f == QLatin1String("date")) return d.toString(QStringLiteral("dd/MM/yyyy"));
        if (f == QLatin1String("time")) return d.toString(QStringLiteral("HH:mm"));
        if (f.isEmpty() || f == QLatin1String("datetime")) {
            // With no format, a time of exactly midnight is taken as a plain date and left out.
            // Asking for "datetime" prints it even then.
            if (d.time() == QTime(0, 0) && f.isEmpty()) return d.toString(QStringLiteral("dd/MM/yyyy"));
            return d.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        }
        return spanish().toString(d, f);
    }
    case QMetaType::QTime:
        return v.toTime().toString(f.isEmpty() || f == QLatin1String("time") ? QStringLiteral("HH:mm") : f);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// Writes a number with as many decimals as it needs but no fewer than minimum. It prints with the
// most decimals the type may hold and then cuts trailing zeros: the Currency 2.5 with minimum 2
// goes from 2,5000 to 2,50. Null gives empty text and non-numbers their default format.
QString withDecimals(const QVariant& v, int minimum)
{
    if (isNull(v)) return {};
    if (!isNumber(v)) return format(v, {});
    // A minimum outside 0 to 8 becomes 8, so a negative one gives the most decimals, not none.
    if (minimum < 0 || minimum > 8) minimum = 8;
    const int held = isCurrency(v) ? 4 : isDouble(v) ? 8 : 0;
    const int most = std::max(held, minimum);
    QString s;
    if (isDouble(v)) {
        // Grouped as money is ("1.234,5"), whatever the locale's minimum grouping.
        const QString plain = QString::number(v.toDouble(), 'f', most);
        const qsizetype point = plain.indexOf(u'.');
        QString whole = point < 0 ? plain : plain.left(point);
        const bool negative = whole.startsWith(u'-');
        // The sign is taken off before grouping; otherwise -123 would count four characters and
        // turn into -.123.
        if (negative) whole.remove(0, 1);
        // Works from the right so that points already inserted do not shift the positions still to
        // come: 1234567 becomes 1234.567 and then 1.234.567.
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u'.');
        s = (negative ? QStringLiteral("-") : QString()) + whole + (point < 0 ? QString() : u',' + plain.mid(point + 1));
    } else {
        s = groupedDecimal(toCurrency(v), most, true);
    }
    const qsizetype comma = s.indexOf(u',');
    // Without a comma there are no decimals, and trimming would eat real zeros, turning 100 into
    // 1.
    if (comma < 0) return s;
    qsizetype end = s.size();
    while (end > comma + 1 + minimum && s[end - 1] == u'0') --end;
    // Reached when every decimal was cut, which needs a minimum of 0: the comma goes too, so
    // 3,0000 ends as 3.
    if (end == comma + 1) --end;
    s.truncate(end);
    return s;
}

} // namespace value

// One node of the tree. The default state is a literal holding an invalid QVariant, which is
// exactly what the word null compiles to.
struct Expression::Node {
    Kind kind = Kind::Literal;
    QVariant literal;
    QString a, b;               // dataset + field, name, operator or function
    // Handed to ctx.field on each evaluation of a Field node; mutable because evaluation sees the
    // tree as const. It starts at -1.
    mutable int cache = -1;
    // Position in the caller's list of AggregateDef, or -1 on nodes of other kinds.
    int aggregate = -1;
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

struct Token {
    enum Type { End, Number, String, Ident, Op, LParen, RParen, Comma, Dot } type = End;
    QString text;
};

// Each parse method is entered with tok_ on the first token of its piece and leaves it on the
// first token after. The constructor already reads a token, so it can throw on bad text.
class Parser {
public:
    Parser(const QString& text, QList<AggregateDef>* aggregates) : s_(text), aggregates_(aggregates) { advance(); }

    std::unique_ptr<Expression::Node> parse()
    {
        auto n = parseOr();
        if (tok_.type != Token::End) fail();
        return n;
    }

    // Names of datasets in order of first use, as spelled in the text and compared
    // case-sensitively. Those inside totals are included, unlike in Expression::datasets.
    QStringList datasets;

private:
    using NodeP = std::unique_ptr<Expression::Node>;

    [[noreturn]] void fail() const
    {
        throw ReportError(QStringLiteral("Expresión no válida en el informe: %1").arg(s_));
    }

    // Replaces tok_ with the next token, or End once the text runs out. A character that starts no
    // token makes the whole expression invalid.
    void advance()
    {
        while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
        tok_ = Token();
        if (pos_ >= s_.size()) return;
        QChar c = s_[pos_];
        if (c.isDigit()) {
            int start = pos_;
            while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == u'.')) ++pos_;
            tok_ = {Token::Number, s_.mid(start, pos_ - start)};
            return;
        }
        if (c == u'\'' || c == u'"') {
            QString out;
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size()) fail();
                if (s_[pos_] == c) {
                    // A doubled quote inside a string stands for one quote: 'it''s' reads as it's.
                    // The other kind of quote needs no doubling.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == c) { out += c; pos_ += 2; continue; }
                    ++pos_;
                    break;
                }
                out += s_[pos_++];
            }
            tok_ = {Token::String, out};
            return;
        }
        if (c.isLetter() || c == u'_') {
            int start = pos_;
            while (pos_ < s_.size() && (s_[pos_].isLetterOrNumber() || s_[pos_] == u'_')) ++pos_;
            tok_ = {Token::Ident, s_.mid(start, pos_ - start)};
            return;
        }
        ++pos_;
        switch (c.unicode()) {
        case '(': tok_ = {Token::LParen, QStringLiteral("(")}; return;
        case ')': tok_ = {Token::RParen, QStringLiteral(")")}; return;
        case ',': tok_ = {Token::Comma, QStringLiteral(",")}; return;
        case '.': tok_ = {Token::Dot, QStringLiteral(".")}; return;
        case '<':
            if (pos_ < s_.size() && (s_[pos_] == u'=' || s_[pos_] == u'>')) { tok_ = {Token::Op, QString(c) + s_[pos_++]}; return; }
            tok_ = {Token::Op, QStringLiteral("<")}; return;
        case '>':
            if (pos_ < s_.size() && s_[pos_] == u'=') { ++pos_; tok_ = {Token::Op, QStringLiteral(">=")}; return; }
            tok_ = {Token::Op, QStringLiteral(">")}; return;
        case '=': case '+': case '-': case '*': case '/': case '&':
            tok_ = {Token::Op, QString(c)}; return;
        default:
            fail();
        }
    }

    bool isOp(const char* op) const { return tok_.type == Token::Op && tok_.text == QLatin1String(op); }
    bool isWord(const char* w) const { return tok_.type == Token::Ident && tok_.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; }

    NodeP binary(const QString& op, NodeP l, NodeP r)
    {
        auto n = std::make_unique<Expression::Node>();
        n->kind = Kind::Binary;
        n->a = op;
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        return n;
    }

    // Lowest level of precedence. From here down each level calls the tighter one: or, and,
    // comparison, then + - &, then * /, then unary. The loops build to the left, so 10 - 4 - 3 is
    // (10 - 4) - 3.
    NodeP parseOr()
    {
        auto l = parseAnd();
        while (isWord("or")) { advance(); l = binary(QStringLiteral("or"), std::move(l), parseAnd()); }
        return l;
    }
    NodeP parseAnd()
    {
        auto l = parseCompare();
        while (isWord("and")) { advance(); l = binary(QStringLiteral("and"), std::move(l), parseCompare()); }
        return l;
    }
    NodeP parseCompare()
    {
        auto l = parseAdd();
        // An if and not a loop, so comparisons do not chain: in a < b < c the second < is left
        // over and the expression is rejected.
        if (tok_.type == Token::Op && (tok_.text == u"=" || tok_.text == u"<>" || tok_.text == u"<" || tok_.text == u">"
                                       || tok_.text == u"<=" || tok_.text == u">=")) {
            QString op = tok_.text;
            advance();
            l = binary(op, std::move(l), parseAdd());
        }
        return l;
    }
    NodeP parseAdd()
    {
        auto l = parseMul();
        while (isOp("+") || isOp("-") || isOp("&")) {
            QString op = tok_.text;
            advance();
            l = binary(op, std::move(l), parseMul());
        }
        return l;
    }
    NodeP parseMul()
    {
        auto l = parseUnary();
        while (isOp("*") || isOp("/")) {
            QString op = tok_.text;
            advance();
            l = binary(op, std::move(l), parseUnary());
        }
        return l;
    }
    // Guards the recursion against pathological nesting in a template.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser) : p(parser)
        {
            if (++p.depth_ > 200) p.fail();
        }
        ~Depth() { --p.depth_; }
    };

    // Binds tighter than any binary operator, so not a = b reads as (not a) = b; negating a
    // comparison takes parentheses.
    NodeP parseUnary()
    {
        Depth guard(*this);
        if (isOp("-") || isWord("not")) {
            QString op = tok_.type == Token::Op ? QStringLiteral("-") : QStringLiteral("not");
            advance();
            auto n = std::make_unique<Expression::Node>();
            n->kind = Kind::Unary;
            n->a = op;
            n->args.push_back(parseUnary());
            return n;
        }
        return parsePrimary();
    }

    NodeP parsePrimary()
    {
        auto n = std::make_unique<Expression::Node>();
        switch (tok_.type) {
        case Token::Number: {
            const QString t = tok_.text;
            advance();
            // A number with a point becomes Currency rather than double, which keeps sums of
            // decimal constants exact. Whole numbers become qint64, and one too large for it is an
            // error.
            if (t.contains(u'.')) {
                auto c = Currency::parse(t.toStdString());
                if (!c) fail();
                n->literal = QVariant::fromValue(*c);
            } else {
                bool ok = false;
                n->literal = t.toLongLong(&ok);
                if (!ok) fail();
            }
            return n;
        }
        case Token::String:
            n->literal = tok_.text;
            advance();
            return n;
        case Token::LParen: {
            advance();
            auto inner = parseOr();
            if (tok_.type != Token::RParen) fail();
            advance();
            return inner;
        }
        case Token::Ident: {
            QString name = tok_.text;
            advance();
            // These words are tested before looking for a point or parenthesis, so none of them
            // can name a dataset, a function or a parameter.
            if (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) { n->literal = true; return n; }
            if (name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) { n->literal = false; return n; }
            if (name.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) return n;
            if (tok_.type == Token::Dot) {
                advance();
                if (tok_.type != Token::Ident) fail();
                n->kind = Kind::Field;
                n->a = name;
                // The field name is stored in upper case, while the dataset keeps the spelling of
                // the template.
                n->b = tok_.text.toUpper();
                advance();
                if (!datasets.contains(name)) datasets << name;
                return n;
            }
            if (tok_.type == Token::LParen) {
                advance();
                const QString fn = name.toUpper();
                const bool agg = fn == u"SUM" || fn == u"COUNT" || fn == u"AVG" || fn == u"MIN" || fn == u"MAX";
                const int datasetsBefore = int(datasets.size());
                if (tok_.type != Token::RParen) {
                    for (;;) {
                        n->args.push_back(parseOr());
                        if (tok_.type == Token::Comma) { advance(); continue; }
                        break;
                    }
                }
                if (tok_.type != Token::RParen) fail();
                advance();
                if (agg) return aggregate(fn, std::move(n), datasetsBefore);
                n->kind = Kind::Call;
                n->a = fn;
                return n;
            }
            n->kind = Kind::Name;
            n->a = name;
            return n;
        }
        default:
            fail();
        }
    }

    // Turns a parsed call into a definition in aggregates_ and a node that only points to it.
    // COUNT takes nothing or a bare dataset name; the other functions need exactly one argument.
    NodeP aggregate(const QString& fn, NodeP call, int datasetsBefore)
    {
        // No list means totals are not allowed where this expression stands, and the author of the
        // template gets a message saying so.
        if (!aggregates_) throw ReportError(QStringLiteral("Función de totales fuera de lugar: %1").arg(s_));
        if (call->args.size() > 1) fail();
        AggregateDef def;
        def.func = fn == u"SUM" ? AggregateFunc::Sum : fn == u"COUNT" ? AggregateFunc::Count
                 : fn == u"AVG" ? AggregateFunc::Avg : fn == u"MIN" ? AggregateFunc::Min : AggregateFunc::Max;
        if (!call->args.empty()) {
            Expression::Node* arg = call->args.front().get();
            if (def.func == AggregateFunc::Count && arg->kind == Kind::Name) {
                def.dataset = arg->a; // COUNT(Dataset)
            } else {
                if (def.func == AggregateFunc::Count) fail();
                if (datasets.size() > datasetsBefore) def.dataset = datasets.at(datasetsBefore);
                // The argument is kept as an expression of its own.
                def.argument = Expression::fromNode(s_, std::move(call->args.front()));
            }
        } else if (def.func != AggregateFunc::Count) {
            fail();
        }
        auto n = std::make_unique<Expression::Node>();
        n->kind = Kind::Aggregate;
        // Taken before appending, so it is the position the definition is about to get. With two
        // definitions already in the list, perhaps from another expression, this node holds 2.
        n->aggregate = int(aggregates_->size());
        aggregates_->append(def);
        return n;
    }

    QString s_;
    int depth_ = 0;
    int pos_ = 0;
    Token tok_;
    QList<AggregateDef>* aggregates_;
};

} // namespace

} // namespace report

namespace report {

namespace {

// Declared ahead because eval and call use each other.
QVariant eval(const Expression::Node& n, const EvalContext& ctx);

// Runs a built-in function; the parser has already put its name in upper case. Arguments are
// evaluated only when asked for, and a missing one reads as null.
QVariant call(const Expression::Node& n, const EvalContext& ctx)
{
    auto arg = [&](size_t i) { return i < n.args.size() ? eval(*n.args[i], ctx) : QVariant(); };
    const QString& f = n.a;
    if (f == u"IIF" || f == u"IF") {
        if (n.args.size() != 3) throw ReportError(QStringLiteral("IIF necesita tres argumentos."));
        // Only the chosen branch is evaluated, so an error in the other one, such as a parameter
        // that was not given, does not surface.
        return value::truth(arg(0)) ? arg(1) : arg(2);
    }
    if (f == u"FORMAT") return value::format(arg(0), arg(1).toString());
    if (f == u"UPPER") return value::format(arg(0), {}).toUpper();
    if (f == u"LOWER") return value::format(arg(0), {}).toLower();
    if (f == u"TRIM") return value::format(arg(0), {}).trimmed();
    if (f == u"LEN") return qint64(value::format(arg(0), {}).size());
    if (f == u"ISNULL") { QVariant v = arg(0); return !v.isValid() || v.isNull(); }
    if (f == u"COALESCE") {
        for (size_t i = 0; i < n.args.size(); ++i) {
            QVariant v = arg(i);
            if (v.isValid() && !v.isNull()) return v;
        }
        return {};
    }
    if (f == u"LETRAS") return value::format(arg(0), QStringLiteral("letras"));
    if (f == u"ABS") {
        const QVariant v = arg(0);
        // Without this, null would compare as below zero and the subtraction would turn it into 0.
        if (isNull(v)) return {};
        return value::compare(v, qint64(0)) < 0 ? value::subtract(qint64(0), v) : v;
    }
    if (f == u"DECIMALES") {  // DECIMALES(value, minimum decimals)
        const QVariant m = arg(1);
        return value::withDecimals(arg(0), isNull(m) ? 2 : int(toDouble(m)));
    }
    if (f == u"ROUND") {
        QVariant v = arg(0);
        int d = int(arg(1).toLongLong());
        return QVariant::fromValue(toCurrency(v).rounded(d));
    }
    if (f == u"PAD") { // PAD(value, width): zero-padded whole number
        // PAD(7, 3) gives 007; a number already wider than the width is printed whole.
        return QStringLiteral("%1").arg(arg(0).toLongLong(), int(arg(1).toLongLong()), 10, QLatin1Char('0'));
    }
    throw ReportError(QStringLiteral("Función desconocida en el informe: %1").arg(f));
}

// Walks the tree from the root, evaluating operands first. It keeps no state of its own; whatever
// changes from row to row or page to page comes from ctx.
QVariant eval(const Expression::Node& n, const EvalContext& ctx)
{
    switch (n.kind) {
    case Kind::Literal:
        return n.literal;
    case Kind::Field:
        return ctx.field(n.a, n.b, n.cache);
    case Kind::Name: {
        // Parameters come first, so one named PAGE hides the page number. A name that is neither a
        // parameter nor a listed variable is an error instead of a silent null.
        if (ctx.hasParameter(n.a)) return ctx.parameter(n.a);
        const QString upper = n.a.toUpper();
        if (upper == u"PAGE" || upper == u"PAGES" || upper == u"LINE" || upper == u"COPY" || upper == u"DATE"
            || upper == u"TIME" || upper == u"NOW")
            return ctx.variable(upper);
        throw ReportError(QStringLiteral("El informe usa el parámetro %1, que no se ha dado.").arg(n.a));
    }
    case Kind::Aggregate:
        return ctx.aggregate(n.aggregate);
    case Kind::Unary: {
        QVariant v = eval(*n.args[0], ctx);
        if (n.a == u"not") return !value::truth(v);
        // Negation is a subtraction from zero and follows its rules: minus null is 0, and minus a
        // text throws.
        return value::subtract(QVariant(qint64(0)), v);
    }
    case Kind::Binary: {
        const QString& op = n.a;
        // The right side is evaluated only if the left does not settle the answer, and the result
        // is a Bool, not one of the operands.
        if (op == u"and") return value::truth(eval(*n.args[0], ctx)) && value::truth(eval(*n.args[1], ctx));
        if (op == u"or") return value::truth(eval(*n.args[0], ctx)) || value::truth(eval(*n.args[1], ctx));
        QVariant l = eval(*n.args[0], ctx), r = eval(*n.args[1], ctx);
        // Always joins as text, so 1 & 2 gives 12 where 1 + 2 gives 3.
        if (op == u"&") return value::format(l, {}) + value::format(r, {});
        if (op == u"+") return value::add(l, r);
        if (op == u"-") return value::subtract(l, r);
        if (op == u"*") return value::multiply(l, r);
        if (op == u"/") return value::divide(l, r);
        int c = value::compare(l, r);
        if (op == u"=") return c == 0;
        if (op == u"<>") return c != 0;
        if (op == u"<") return c < 0;
        if (op == u">") return c > 0;
        if (op == u"<=") return c <= 0;
        return c >= 0;
    }
    case Kind::Call:
        return call(n, ctx);
    }
    return {};
}

// Finds bare names only, whatever their case; datasets, fields and function names do not count.
// The argument of a total lives in its AggregateDef and is not searched.
bool uses(const Expression::Node& n, const QString& name)
{
    if (n.kind == Kind::Name && n.a.compare(name, Qt::CaseInsensitive) == 0) return true;
    for (const auto& a : n.args)
        if (uses(*a, name)) return true;
    return false;
}

void collect(const Expression::Node& n, QStringList& out)
{
    if (n.kind == Kind::Field && !out.contains(n.a)) out << n.a;
    for (const auto& a : n.args) collect(*a, out);
}

} // namespace

// Defined here, where Node is complete, because destroying the owned root needs its full type.
Expression::~Expression() = default;

// Throws ReportError on invalid text. Pass a null list where totals are not allowed; otherwise the
// totals found are added at its end.
std::shared_ptr<const Expression> Expression::compile(const QString& text, QList<AggregateDef>* aggregates)
{
    Parser p(text, aggregates);
    auto root = p.parse();
    return fromNode(text, std::move(root));
}

// Takes ownership of a finished tree. Besides compile, the parser uses it to make a total's
// argument an expression of its own, which then carries the text of the whole expression.
std::shared_ptr<const Expression> Expression::fromNode(const QString& text, std::unique_ptr<Node> root)
{
    std::shared_ptr<Expression> e(new Expression());
    e->text_ = text;
    e->root_ = std::move(root);
    return e;
}

QVariant Expression::evaluate(const EvalContext& context) const { return eval(*root_, context); }

// Lists the datasets whose fields the tree reads directly, without repeats; those read only inside
// a total are found through its definition.
QStringList Expression::datasets() const
{
    QStringList out;
    collect(*root_, out);
    return out;
}

bool Expression::usesVariable(const QString& name) const { return uses(*root_, name); }

} // namespace report
