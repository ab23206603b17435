#pragma once
// What the list-window tools share: their command line, the large demo company they open,
// growing a table of it to a number of rows, and timing a list window to its first screen and to
// its footer's figures, and the plain first window that pays the toolkit's start.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchArgs.h"
#include "bench/BenchDatabase.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"

namespace bench {

struct ListCommandLine {
    int rows = 100000;
    std::string input;  // an existing database instead of the demo one
    std::string keep;   // where the database timed is copied at the end ("--keep FILE")
};

// The command line of a list-window tool: [N] (of `what`, at most 1,000,000) and --input FILE.
// Returns -1 when it can go on, with the windows offscreen and the embedded engine prepared, else
// the exit code after the usage text.
inline int readListCommandLine(int argc, char** argv, const char* usageText, const char* what, ListCommandLine& out)
{
    std::vector<std::string> keep;
    if (!takeOption(argc, argv, "--keep", keep)) return usage(usageText, "--keep needs a file name");
    if (!keep.empty()) out.keep = keep.back();
    if (const int exit = readCommandLine(argc, argv, usageText, {out.rows, 1, 1000000, what}, {"--input", &out.input}); exit >= 0)
        return exit;
    if (!out.input.empty() && !QFileInfo(QString::fromLocal8Bit(out.input.c_str())).isReadable())
        return usage(usageText, "cannot read " + out.input);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    db::prepareEmbeddedEngine();
    return -1;
}

// The company a list window is timed on: company 1 of the --input database, or else of the demo
// database (ten times the demo data) that `grow` fills to the rows asked for, in a temporary
// folder. The user's options are the defaults. Built after the QApplication.
class ListCompany {
public:
    ListCompany(const ListCommandLine& args, const std::function<void(db::Connection&, int rows)>& grow,
                const std::function<void(TAjustesEmpresa&)>& adjust = {})
    {
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        const db::ConnectionParams p = listDatabase(
            args.input, dir_.filePath(QStringLiteral("TRANSPORTES.FDB")),
            [](const QString& path) { tools::DemoGenerator::ensure(path, QStringLiteral(VELMORA_TRANSPORTES_SQL), 10); },
            [&](db::Connection& c) { grow(c, args.rows); });
        connection_.open(p);
        session_ = std::make_unique<TContextoSesion>(connection_, connection_);
        TAjustesEmpresa empresa = LeeAjustesEmpresa(connection_, 1);
        if (adjust) adjust(empresa);
        session_->EstableceEmpresa(empresa);
    }

    TContextoSesion& session() { return *session_; }
    db::Connection& connection() { return connection_; }
    QString path() const { return connection_.params().path; }

    // Copies the database to `file` ("--keep"; nothing when empty), closing the connection: the
    // windows over it must be gone. False, said on stderr, when it cannot.
    bool keep(const std::string& file)
    {
        if (file.empty()) return true;
        const QString from = path(), to = QString::fromLocal8Bit(file.c_str());
        session_.reset();
        connection_.close();
        QFile::remove(to);
        if (QFile::copy(from, to)) return true;
        std::fprintf(stderr, "cannot copy the database to %s\n", file.c_str());
        return false;
    }

private:
    QTemporaryDir dir_;
    db::Connection connection_;
    std::unique_ptr<TContextoSesion> session_;
};

inline double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// A plain window with a tool bar, a drop-down, a date box and a table, shown and painted: the
// toolkit's own start (style, fonts, icons) falls on it, as in the program on its main window,
// not on the first list. The seconds it took.
inline double firstWindowSeconds()
{
    QElapsedTimer t;
    t.start();
    QWidget w;
    auto* capa = new QVBoxLayout(&w);
    auto* barra = new QToolBar(&w);
    barra->addAction(QStringLiteral("Nuevo"));
    capa->addWidget(barra);
    auto* caja = new QComboBox(&w);
    caja->addItems({QStringLiteral("2026"), QStringLiteral("Todos")});
    capa->addWidget(caja);
    capa->addWidget(new QDateEdit(&w));
    QStandardItemModel modelo(20, 8);
    for (int f = 0; f < 20; ++f)
        for (int c = 0; c < 8; ++c) modelo.setItem(f, c, new QStandardItem(QStringLiteral("%1,%2").arg(f).arg(c)));
    auto* tabla = new QTableView(&w);
    tabla->setModel(&modelo);
    capa->addWidget(tabla);
    w.resize(800, 600);
    w.show();
    if (QTest::qWaitForWindowExposed(&w)) tabla->viewport()->repaint();
    w.close();
    QApplication::processEvents();
    return seconds(t);
}

inline QStringList columnsOf(db::Transaction& t, const QString& tabla)
{
    QStringList c;
    db::Query q(t, QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                                  "ORDER BY RDB$FIELD_POSITION"));
    q.bind(QStringLiteral("T"), tabla).execute();
    while (q.next()) c << q.field(0).asString();
    return c;
}

// Copies the company's trips and lines of the demo years into earlier years until it has n trips.
inline void copyTripsIntoEarlierYears(db::Connection& c, int n)
{
    db::Transaction t(c);
    const QStringList cv = columnsOf(t, QStringLiteral("VIAJES")), cl = columnsOf(t, QStringLiteral("VIAJESLINEAS"));
    // Integers of this tool only go into the statements.
    const auto copia = [&](const QString& tabla, const QStringList& cols, const QString& anoCampo, const QString& codigoCampo, int d,
                           int minimo, int maxCod) {
        QStringList origen = cols;
        origen.replaceInStrings(QRegularExpression(QStringLiteral("^") + anoCampo + QStringLiteral("$")),
                                anoCampo + QStringLiteral(" - ") + QString::number(d));
        return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE EMPRESA = 1 AND %4 >= %6 AND %5 <= %7")
            .arg(tabla, cols.join(QLatin1Char(',')), origen.join(QLatin1Char(',')), anoCampo, codigoCampo, QString::number(minimo),
                 QString::number(maxCod));
    };
    int minimo = 0, existentes = 0;
    {
        db::Query q(t, QStringLiteral("SELECT MIN(ANO), COUNT(*) FROM VIAJES WHERE EMPRESA = 1"));
        q.execute();
        q.next();
        minimo = int(q.field(0).asInt());
        existentes = int(q.field(1).asInt());
    }
    const int porCopia = existentes;
    for (int d = 100; existentes < n; d += 100) {
        const int faltan = n - existentes;
        int maxCod = 1 << 30;
        if (faltan < porCopia) {
            // The last copy: only enough trips, by number.
            db::Query q(t, QStringLiteral("SELECT CODIGO FROM VIAJES WHERE EMPRESA = 1 AND ANO >= :M ORDER BY CODIGO ROWS 1 TO :F"));
            q.bind(QStringLiteral("M"), minimo).bind(QStringLiteral("F"), faltan).execute();
            while (q.next()) maxCod = int(q.field(0).asInt());
        }
        db::Query v(t, copia(QStringLiteral("VIAJES"), cv, QStringLiteral("ANO"), QStringLiteral("CODIGO"), d, minimo, maxCod));
        v.execute();
        db::Query l(t, copia(QStringLiteral("VIAJESLINEAS"), cl, QStringLiteral("ANO"), QStringLiteral("CODVIAJE"), d, minimo, maxCod));
        l.execute();
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1"));
        q.execute();
        q.next();
        existentes = int(q.field(0).asInt());
    }
    t.commit();
}

inline int rowsOf(db::Transaction& t, const QString& table)
{
    // Names of this tool only go into the statement.
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1").arg(table));
    q.execute();
    q.next();
    return q.field(0).asInt();
}

// Copies company 1's rows of `table` until it has n: each copy moves `column` down by 100, 200,
// ... (a year) or, with `byCode`, up past the highest value (a code). Computed columns are left
// to the engine.
inline void growTable(db::Connection& c, const QString& table, const QString& column, bool byCode, int n)
{
    db::Transaction t(c);
    QStringList cols;
    {
        db::Query q(t, QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                                      "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                      "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_POSITION"));
        q.bind(QStringLiteral("T"), table).execute();
        while (q.next()) cols << q.field(0).asString();
    }
    qint64 minimo = 0, maximo = 0;
    {
        db::Query q(t, QStringLiteral("SELECT MIN(%1), MAX(%1) FROM %2 WHERE EMPRESA = 1").arg(column, table));
        q.execute();
        q.next();
        minimo = q.field(0).asInt64();
        maximo = q.field(1).asInt64();
    }
    int existentes = rowsOf(t, table);
    if (existentes == 0) return;
    for (qint64 d = 1; existentes < n; ++d) {
        const qint64 paso = byCode ? d * (maximo + 1) : -100 * d;
        QStringList origen = cols;
        origen.replaceInStrings(QRegularExpression(QStringLiteral("^%1$").arg(column)),
                                QStringLiteral("%1 + (%2)").arg(column, QString::number(paso)));
        db::Query q(t, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE EMPRESA = 1 AND %4 BETWEEN %5 AND %6 ROWS %7")
                           .arg(table, cols.join(QLatin1Char(',')), origen.join(QLatin1Char(',')), column, QString::number(minimo),
                                QString::number(maximo), QString::number(n - existentes)));
        q.execute();
        existentes = rowsOf(t, table);
    }
    t.commit();
}

// Paints the grid and waits for its footer's figures; the seconds that took.
inline double footerSeconds(widgets::GridView* grid)
{
    QElapsedTimer t;
    t.start();
    QApplication::processEvents();  // footers set once the first screen is painted
    while (grid->footerPending()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    grid->footerText(QString());
    return seconds(t);
}

struct ListTimes {
    double firstScreen = 0;  // the window built, shown and painted
    double footer = 0;       // then its footer's figures
    int rowsRead = 0;
};

// Shows the window (built by the caller right after `started`), paints its grid, then waits for
// the footer.
inline ListTimes timeWindow(QWidget& w, widgets::GridView* grid, QElapsedTimer& started)
{
    ListTimes out;
    w.resize(1280, 720);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return out;
    grid->viewport()->repaint();
    out.firstScreen = seconds(started);
    out.rowsRead = grid->records() ? grid->records()->rowCount() : 0;
    out.footer = footerSeconds(grid);
    return out;
}

// Reads the list again and paints it (a filter changed by the caller), then waits for the footer.
inline ListTimes timeRefresh(const std::function<void()>& refresh, widgets::GridView* grid)
{
    ListTimes out;
    QElapsedTimer t;
    t.start();
    refresh();
    grid->viewport()->repaint();
    out.firstScreen = seconds(t);
    out.rowsRead = grid->records() ? grid->records()->rowCount() : 0;
    out.footer = footerSeconds(grid);
    return out;
}

inline void printTimes(const char* what, const ListTimes& t)
{
    std::printf("%-38s first screen %8.3f s (%d rows read), footer %8.3f s\n", what, t.firstScreen, t.rowsRead, t.footer);
}

// A list window with a "Años:" box timed in steps: built (its statement and first batch
// included), shown, grid painted, its footer; the first batch read again; then "Todos".
template <class Window>
struct YearListSteps {
    std::unique_ptr<Window> window;
    ListTimes defaults, every;
    double built = 0, shown = 0, batchAgain = 0;
};

template <class Window>
YearListSteps<Window> timeYearListInSteps(TContextoSesion& sesion)
{
    YearListSteps<Window> r;
    QElapsedTimer t;
    t.start();
    r.window = std::make_unique<Window>(sesion);
    Window& w = *r.window;
    r.built = seconds(t);
    w.resize(1280, 720);
    w.show();
    const bool exposed = QTest::qWaitForWindowExposed(&w);
    r.shown = seconds(t);
    w.grid()->viewport()->repaint();
    r.defaults.firstScreen = seconds(t);
    r.defaults.rowsRead = w.records()->rowCount();
    r.defaults.footer = exposed ? footerSeconds(w.grid()) : 0;
    QElapsedTimer again;
    again.start();
    w.records()->refresh();
    r.batchAgain = seconds(again);
    r.every = timeRefresh(
        [&w] {
            w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
            emit w.anos->activated(w.anos->currentIndex());
        },
        w.grid());
    return r;
}

template <class Window>
void printYearListSteps(const char* indent, const char* every, const YearListSteps<Window>& r)
{
    const std::string defaults = std::string(indent) + "open with default filters:";
    printTimes(defaults.c_str(), r.defaults);
    std::printf("%s  window built %.3f s, shown %.3f s, grid painted %.3f s; first batch read again %.3f s\n", indent, r.built,
                r.shown - r.built, r.defaults.firstScreen - r.shown, r.batchAgain);
    printTimes((std::string(indent) + every).c_str(), r.every);
}

// A bound value as an SQL literal, for the statement handed to isql-fb (the tool's own values).
inline QString sqlLiteral(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::QDate: return QStringLiteral("DATE '%1'").arg(v.toDate().toString(Qt::ISODate));
    case QMetaType::QDateTime: return QStringLiteral("TIMESTAMP '%1'").arg(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    case QMetaType::QTime: return QStringLiteral("TIME '%1'").arg(v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Bool: return QString::number(v.toLongLong());
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
    default: break;
    }
    QString t = v.toString();
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The statement with each named parameter written as the value `values` gives it.
inline QString withLiterals(const QString& sql, const QVariantMap& values)
{
    QStringList names;
    const QString marked = db::rewriteNamedParameters(sql, &names);
    QString out;
    int k = 0;
    QChar quote;
    for (const QChar c : marked) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?') && k < names.size()) {
            out += sqlLiteral(values.value(names[k++]));
            continue;
        }
        out += c;
    }
    return out;
}

// The seconds isql-fb takes for a script on the database, its output thrown away.
inline double isqlSeconds(const QString& database, const QString& script, QString* error = nullptr)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("lista.sql")));
    if (!f.open(QIODevice::WriteOnly)) return -1;
    f.write(script.toUtf8());
    f.close();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-i"),
                                        f.fileName(), database});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        if (error) *error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return -1;
    }
    const QByteArray err = p.readAllStandardError();
    if (!err.trimmed().isEmpty()) {
        if (error) *error = QString::fromLocal8Bit(err).trimmed();
        return -1;
    }
    return seconds(t);
}

// What needs every row of a list: reading the rest, a sort on a text column, the spreadsheet
// export; and isql-fb fetching the same statement with the same values, the floor.
struct WholeListTimes {
    double read = 0, sort = 0, exported = 0;
    double isql = -1, isqlStart = 0;  // isql-fb on the statement, less its start on a one-row query
    int rows = 0;
    QString sortColumn, isqlError;
};

// Reads the rest of the grid's rows, sorts it on `textField`, exports it to a workbook and runs
// the statement the set read through isql-fb on `database`.
inline WholeListTimes timeWholeList(widgets::GridView* grid, const QString& textField, const QString& database)
{
    WholeListTimes out;
    db::RecordSet* records = grid->records();
    const QString sql = withLiterals(records->selectSql(), records->readParameters());
    QElapsedTimer t;
    t.start();
    records->fetchAll();
    out.read = seconds(t);
    out.rows = records->rowCount();
    out.sortColumn = textField;
    const int column = grid->columnOf(textField);
    t.restart();
    if (column >= 0) grid->sortByColumn(column, Qt::AscendingOrder);
    out.sort = column >= 0 ? seconds(t) : -1;
    QTemporaryDir dir;
    t.restart();
    grid->exportXlsx(dir.filePath(QStringLiteral("lista.xlsx")));
    out.exported = seconds(t);
    out.isqlStart = isqlSeconds(database, QStringLiteral("SELECT 1 FROM RDB$DATABASE;\n"), &out.isqlError);
    const double all = out.isqlStart < 0 ? -1 : isqlSeconds(database, sql + QStringLiteral(";\n"), &out.isqlError);
    out.isql = all < 0 ? -1 : all - out.isqlStart;
    return out;
}

inline void printWholeList(const char* indent, const WholeListTimes& t)
{
    std::printf("%sreading every remaining row:        %8.3f s (%d rows)\n", indent, t.read, t.rows);
    std::printf("%s  sorting every row by %-13s %8.3f s\n", indent, (t.sortColumn.toStdString() + ":").c_str(), t.sort);
    std::printf("%s  exporting every row to a workbook:%8.3f s\n", indent, t.exported);
    if (t.isql >= 0)
        std::printf("%s  isql-fb fetching the statement:   %8.3f s (floor; its own start, %.3f s, taken off)\n", indent, t.isql,
                    t.isqlStart);
    else
        std::printf("%s  isql-fb fetching the statement:   failed: %s\n", indent, t.isqlError.toLocal8Bit().constData());
}

} // namespace bench
