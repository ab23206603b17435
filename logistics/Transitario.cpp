/*
 * Edits one forwarding file: its row in TRANSITARIO, its lines in TRANSITARIOVARIOS and its links
 * to trips and DUAS, with the totals that come from them. Nuevo or Modificar loads fichero_,
 * varios_, viajes_ and duas_; edits then go through the records' handlers or the Anade and Quita
 * methods, and end in CalculaTotales, which gathers the figures into figuras_ and writes the
 * totals back. GuardarTransitario runs escribe in a transaction and, once that succeeds, takes the
 * present state as the new baseline. That baseline (inicial_, viajesLeidos_, duasLeidas_) is what
 * HayCambios and escribe compare against, so it must be renewed after each load or save.
 */
#include "logistics/Transitario.h"

#include "base/Excepciones.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "logistics/Registros.h"

namespace logistics {

using namespace registros;

namespace {

// First entry of the key lists given to SPLITSTRING, so that a list with no trips or DUAS is still
// "0" and not an empty string.
const QString kSinAno = QStringLiteral("0");
// The file's figures a change of which works the totals out again.
const char* const kImportes[] = {"FLETE", "FLETECAMBIO", "FLETEENDOLARES", "THC", "DOCS", "LIMPIEZA", "CONTROLPRECINTO", "THCIVA",
                                 "DOCSIVA", "LIMPIEZAIVA", "CONTROLPRECINTOIVA"};
// Columns the program writes by itself: the invoice's stamp and the totals.
const QStringList kReglas = {QStringLiteral("FACTURASERIE"), QStringLiteral("FACTURAANO"), QStringLiteral("FACTURANUMERO"),
                             QStringLiteral("TOTALDUAS"), QStringLiteral("TOTALTRANSPORTE"), QStringLiteral("TOTALFOB"),
                             QStringLiteral("TOTAL"), QStringLiteral("TOTALVARIOS"), QStringLiteral("TOTALEXENTO"),
                             QStringLiteral("TOTALNOEXENTO")};

// A null counts as 0, so a DUA without an exporter gets Exportador 0.
int enteroDe(const db::Field& v) { return v.isNull() ? 0 : v.asInt(); }

// The flag is kept as text: "True", "true" and a boolean true count as dollars, while null, blank
// or "1" count as euros.
bool enDolares(const QVariant& v) { return v.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

} // namespace

// Holds data only and touches no database. The numbering mode may have to renumber a new exporter,
// and avisoRenumeracion is the text that goes with that case.
DescripcionCatalogo DescripcionExportadores()
{
    DescripcionCatalogo d;
    d.tabla = QStringLiteral("EXPORTADORES");
    d.campos = {QStringLiteral("CODIGO"), QStringLiteral("EMPRESA"), QStringLiteral("NIF"), QStringLiteral("NOMBRE"),
                QStringLiteral("RAZONSOCIAL"), QStringLiteral("TIPOVIA"), QStringLiteral("DIRECCION"), QStringLiteral("NUMERO"),
                QStringLiteral("PUERTA"), QStringLiteral("ESCALERA"), QStringLiteral("LOCALIDAD"), QStringLiteral("PROVINCIA"),
                QStringLiteral("CODPOSTAL"), QStringLiteral("PAIS"), QStringLiteral("TELEFONO"), QStringLiteral("TELEFONO2"),
                QStringLiteral("FAX"), QStringLiteral("EMAIL"), QStringLiteral("TIPOIVA"), QStringLiteral("TIPORE"),
                QStringLiteral("OBSERVACIONES")};
    d.numeracion = NumeracionCatalogo::MaximoConRenumeracion;
    d.preguntaEliminar = QStringLiteral("¿Esta seguro de querer borrar este Exportador?");
    d.botonEliminar = 1;
    d.avisoRenumeracion = QStringLiteral("En estos momentos existe algún problema que impide dar de alta un Exportador.\r\n"
                                         "Vuelva a intentarlo mas tarde.");
    return d;
}

// Turns a VAT tick box into the rate to store. An unticked box gives zero, which FobConIva takes
// as without VAT; a ticked one gives the company's rate, which FobConIva accepts through its
// second test as long as it is not zero.
Currency TipoIvaCasilla(const TAjustesEmpresa& ajustes, bool marcada)
{
    return marcada ? ajustes.TipoIVA : Currency();
}

// ---- forwarding files ----

bool FobConIva(Currency tipo, Currency tipoEmpresa)
{
    // Integer division drops the decimals, so 21.5 is tested as 21 and counts as with VAT. Other
    // rates must equal the company's exactly: 10 gives true when the company's rate is 10 and
    // false when it is 21. Zero gives false even if the company's rate is zero too.
    const qint64 entero = tipo.raw() / Currency::kScale;
    if (entero == 16 || entero == 18 || entero == 21) return true;
    return !tipo.isZero() && tipo == tipoEmpresa;
}

// Pure calculation on t: reads the amounts, rates and linked rows and overwrites the derived
// figures, so it can be repeated on the same t without adding up twice. With THC 100, DOCS 50 and
// a freight of 1000 dollars at 0.92, TotalFob is 150, FleteEnEuros 920 and Total 1070.
void CalculaTotalesTransitario(TTransitario& t, Currency tipoIvaEmpresa)
{
    // The exchange rate multiplies, so it is euros per dollar, and a dollar freight whose rate is
    // still zero adds nothing to the totals. A freight in euros ignores the rate.
    t.FleteEnEuros = t.FleteEnDolares ? t.Flete * t.FleteCambio : t.Flete;

    t.ExentoFob = t.NoExentoFob = Currency();
    const struct { Currency importe, tipo; } fob[] = {
        {t.Thc, t.ThcIva}, {t.Docs, t.DocsIva}, {t.Limpieza, t.LimpiezaIva}, {t.ControlPrecinto, t.ControlPrecintoIva}};
    // The four FOB charges go through FobConIva, which accepts certain rates; the various lines
    // and the trips below count any rate other than zero as with VAT.
    for (const auto& c : fob) reparte(c.importe, FobConIva(c.tipo, tipoIvaEmpresa), t.ExentoFob, t.NoExentoFob);
    t.TotalFob = t.Thc + t.Docs + t.Limpieza + t.ControlPrecinto;

    t.TotalVarios = t.ExentoVarios = t.NoExentoVarios = Currency();
    for (const auto& v : t.Varios) {
        t.TotalVarios += v.Importe;
        reparte(v.Importe, !v.TipoIva.isZero(), t.ExentoVarios, t.NoExentoVarios);
    }

    t.TotalDuas = t.ExentoDuas = t.NoExentoDuas = Currency();
    for (const auto& d : t.Duas) {
        // A DUA brings its own split between exempt and not exempt, so it is added as stored and
        // no rate is looked at here.
        t.TotalDuas += d.Total;
        t.ExentoDuas += d.TotalExento;
        t.NoExentoDuas += d.TotalNoExento;
    }

    t.TotalTransporte = t.ExentoViajes = t.NoExentoViajes = Currency();
    for (const auto& v : t.Viajes) {
        // The transport total comes from the trip's BaseImponible, while the split comes from its
        // four bases, each with its own rate. The two agree when the four bases add up to
        // BaseImponible.
        t.TotalTransporte += v.BaseImponible;
        for (int i = 0; i < 4; ++i) reparte(v.Base[i], !v.TipoIva[i].isZero(), t.ExentoViajes, t.NoExentoViajes);
    }

    // The freight in euros goes whole into the exempt side; it has no rate of its own. Total is
    // added up from the group totals and not from these two sums.
    t.TotalExento = t.ExentoFob + t.FleteEnEuros + t.ExentoViajes + t.ExentoDuas + t.ExentoVarios;
    t.TotalNoExento = t.NoExentoFob + t.NoExentoViajes + t.NoExentoDuas + t.NoExentoVarios;
    t.Total = t.TotalFob + t.FleteEnEuros + t.TotalTransporte + t.TotalDuas + t.TotalVarios;
}

// Company, year and code joined with no separator: company 1, year 2024 and code 15 give
// "1202415". It must stay equal to EMPRESA || ANO || CODIGO in the candidate queries, since the
// lists made from it are compared with that expression.
QString TextoClave(int empresa, const QString& ano, int codigo)
{
    return QString::number(empresa) + ano + QString::number(codigo);
}

// Prepares both records and hangs the rules on them, but loads nothing; that is left to Nuevo and
// Modificar. The connection and the settings are kept by pointer and must outlive this object.
TDMTransitario::TDMTransitario(db::Connection& conexion, const TAjustesEmpresa& ajustes)
    : conexion_(&conexion), ajustes_(&ajustes), empresa_(ajustes.EmpresaCodigo)
{
    preparaRegistro(fichero_, QStringLiteral("SELECT * FROM TRANSITARIO WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"),
                    QStringLiteral("TRANSITARIO"), {kEmpresa, kAno, kCodigo}, kReglas);
    preparaRegistro(varios_,
                    QStringLiteral("SELECT * FROM TRANSITARIOVARIOS WHERE EMPRESA = :EMPRESA AND TRANSITARIOANO = :ANO "
                                   "AND TRANSITARIOCODIGO = :CODIGO ORDER BY CODIGO"),
                    QStringLiteral("TRANSITARIOVARIOS"),
                    {kEmpresa, QStringLiteral("TRANSITARIOANO"), QStringLiteral("TRANSITARIOCODIGO"), kCodigo});
    // Runs on the append in Nuevo and depends on hoy_ being set before it. The year and code given
    // here are provisional: a change of date or a renumbering on saving can replace them.
    fichero_.onNewRecord([this](db::RecordSet& r) {
        const QString ano = QString::number(hoy_.year());
        r.setValue(kEmpresa, empresa_);
        r.setValue(kAno, ano);
        r.setValue(kCodigo, SiguienteCodigo(ano));
        r.setValue(QStringLiteral("FECHA"), hoy_);
        r.setValue(QStringLiteral("FLETEENDOLARES"), QStringLiteral("True"));
        for (const char* c : {"THCIVA", "DOCSIVA", "LIMPIEZAIVA", "CONTROLPRECINTOIVA"}) r.setValue(QString::fromLatin1(c), QVariant::fromValue(Currency()));
    });
    // While the file is being created its year follows its date.
    fichero_.onChange(QStringLiteral("FECHA"), [this](db::RecordSet& r) {
        const QDate f = r.asDate(QStringLiteral("FECHA"));
        // A saved file keeps its year and code whatever date it is given, as its lines and links
        // carry that key. For a new one, a date moved from 30/12/2024 to 02/01/2025 changes the
        // year to 2025 and takes the next code of 2025. An empty date, or another day of the same
        // year, leaves the key alone.
        if (!insertando_ || !f.isValid() || QString::number(f.year()) == Ano()) return;
        const QString ano = QString::number(f.year());
        r.setValue(kAno, ano);
        r.setValue(kCodigo, SiguienteCodigo(ano));
    });
    // The total columns have no handler here, so when CalculaTotales writes them it does not start
    // itself again.
    for (const char* c : kImportes) fichero_.onChange(QString::fromLatin1(c), [this](db::RecordSet&) { CalculaTotales(); });
    for (const char* c : {"COLLECTPRIPAID", "BL"}) vacioEsNulo(fichero_, QString::fromLatin1(c));
    varios_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(kEmpresa, empresa_);
        r.setValue(QStringLiteral("TRANSITARIOANO"), Ano());
        r.setValue(QStringLiteral("TRANSITARIOCODIGO"), Codigo());
        r.setValue(kCodigo, codigoVarios_ + 1);
        r.setValue(QStringLiteral("TIPOIVA"), QVariant::fromValue(Currency()));
        r.setValue(QStringLiteral("TIPO"), QStringLiteral("OTROS"));
    });
    varios_.onAfterPost([this](db::RecordSet& r) {
        codigoVarios_ = std::max(codigoVarios_, int(r.asInt(kCodigo)));
        CalculaTotales();
    });
}

QString TDMTransitario::Ano() const { return texto(fichero_, kAno); }
int TDMTransitario::Codigo() const { return entero(fichero_, kCodigo); }
int TDMTransitario::cliente() const { return entero(fichero_, QStringLiteral("CLIENTE")); }

// Another user may save a file with this number before the present one is saved, which is why
// GuardarTransitario prepares a Renumeracion.
int TDMTransitario::SiguienteCodigo(const QString& ano) const
{
    return siguienteCodigo(*conexion_, QStringLiteral("TRANSITARIO"), empresa_, ano);
}

// Opens the records for that key and empties the present, the read and the removed link lists
// together, so nothing of the previous file can reach the next one's comparison or its candidate
// lists. Modificar fills the links afterwards.
void TDMTransitario::abre(const QString& ano, int codigo)
{
    documento_.abre(*conexion_, empresa_, ano, codigo);
    viajes_.clear();
    duas_.clear();
    viajesLeidos_.clear();
    duasLeidas_.clear();
    viajesQuitados_.clear();
    duasQuitados_.clear();
}

// The order matters: Cancelar drops the previous edit, then hoy_ and insertando_ are set because
// the handlers run by the append read them. The snapshot comes last, so the defaults and first
// totals of an untouched new file do not count as changes.
void TDMTransitario::Nuevo(const QDate& hoy)
{
    Cancelar();
    hoy_ = hoy;
    insertando_ = true;
    codigoVarios_ = 0;
    abre(QString::number(hoy.year()), -1);
    fichero_.append();
    CalculaTotales();
    inicial_ = fichero_.snapshot();
}

void TDMTransitario::CambiaFecha(const QDate& f)
{
    // An invalid date is stored as null. The FECHA handler then leaves year and code as they were.
    fichero_.setValue(QStringLiteral("FECHA"), f.isValid() ? QVariant(f) : QVariant());
}

// Loads a stored file and its links; false when no such file exists, with the link lists left
// empty. Only the keys of the links are read here, and Refresca then fills in their figures and
// works out the totals. The snapshot is taken after that, so totals recomputed on opening are part
// of the baseline.
bool TDMTransitario::Modificar(const QString& ano, int codigo)
{
    Cancelar();
    abre(ano, codigo);
    if (fichero_.isEmpty()) return false;
    insertando_ = false;
    {
        // The block ends this transaction before Refresca opens its own.
        db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
        const auto params = [&](db::Query& x) {
            x.bind(kEmpresa, empresa_).bind(kAno, ano).bind(kCodigo, codigo);
        };
        db::Query v(t, QStringLiteral("SELECT VIAJEANO, VIAJECODIGO FROM TRANSITARIOVIAJES WHERE EMPRESA = :EMPRESA AND "
                                      "TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO ORDER BY VIAJEANO, VIAJECODIGO"));
        params(v);
        v.execute();
        while (v.next()) {
            TViajeTransitario x;
            x.Ano = v["VIAJEANO"].asInt();
            x.Codigo = v["VIAJECODIGO"].asInt();
            viajes_ << x;
        }
        db::Query d(t, QStringLiteral("SELECT DUAANO, DUACODIGO FROM TRANSITARIODUAS WHERE EMPRESA = :EMPRESA AND "
                                      "TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO ORDER BY DUAANO, DUACODIGO"));
        params(d);
        d.execute();
        while (d.next()) {
            TDuaTransitario x;
            x.Ano = d["DUAANO"].asString();
            x.Codigo = d["DUACODIGO"].asInt();
            duas_ << x;
        }
        t.commit();
    }
    // Kept as they stand in the database: HayCambios compares against these keys and escribe works
    // out from them which links to delete or insert.
    viajesLeidos_ = clavesViajes();
    duasLeidas_ = clavesDuas();
    codigoVarios_ = maximo(varios_, kCodigo);
    Refresca();
    inicial_ = fichero_.snapshot();
    return true;
}

// Trip years are numbers and DUA years are text; QVariant lets both lists share one type, so
// escribe can treat the two link tables with the same code.
QList<QPair<QVariant, int>> TDMTransitario::clavesViajes() const
{
    QList<QPair<QVariant, int>> r;
    for (const auto& v : viajes_) r << qMakePair(QVariant(v.Ano), v.Codigo);
    return r;
}

QList<QPair<QVariant, int>> TDMTransitario::clavesDuas() const
{
    QList<QPair<QVariant, int>> r;
    for (const auto& d : duas_) r << qMakePair(QVariant(d.Ano), d.Codigo);
    return r;
}

// Rereads one trip from its key. v is first reduced to that key, and the new values are gathered
// in x and copied over only when the query gives exactly one row. A trip that has been deleted
// therefore stays in the list with its key but without its old figures. The left join keeps a trip
// whose vehicle is missing, with an empty number plate.
void TDMTransitario::leeViaje(db::Transaction& t, TViajeTransitario& v) const
{
    v = TViajeTransitario{v.Ano, v.Codigo};
    db::Query q(t, QStringLiteral(
        "SELECT V.ORDERCLIENTE, V.BASEIMPONIBLE, V.BASE1, V.BASE2, V.BASE3, V.BASE4, V.IVA1, V.IVA2, V.IVA3, V.IVA4, "
        "V.TIPOIVA1, V.TIPOIVA2, V.TIPOIVA3, V.TIPOIVA4, V.TOTAL, V.IVATOTAL, COALESCE(VE.MATRICULA, '') AS MATRICULA "
        "FROM VIAJES V LEFT JOIN VEHICULOS VE ON VE.EMPRESA = V.EMPRESA AND VE.CODIGO = V.VEHICULOADMISIONCODIGO "
        "WHERE V.EMPRESA = :EMPRESA AND V.ANO = :ANO AND V.CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), v.Ano).bind(QStringLiteral("CODIGO"), v.Codigo);
    q.execute();
    if (!q.next()) return;
    TViajeTransitario x{v.Ano, v.Codigo};
    x.Encontrado = true;
    // Code 15 of 2024 reads "2024/00015"; codes longer than five digits are shown whole.
    x.Viaje = QString::number(v.Ano) + QLatin1Char('/') + QStringLiteral("%1").arg(v.Codigo, 5, 10, QLatin1Char('0'));
    x.Matricula = q["MATRICULA"].asString();
    x.OrderCliente = q["ORDERCLIENTE"].asString();
    x.BaseImponible = q["BASEIMPONIBLE"].asCurrency();
    x.Total = q["TOTAL"].asCurrency();
    x.IvaTotal = q["IVATOTAL"].asCurrency();
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        x.Base[i] = q[QStringLiteral("BASE") + n].asCurrency();
        x.Iva[i] = q[QStringLiteral("IVA") + n].asCurrency();
        x.TipoIva[i] = q[QStringLiteral("TIPOIVA") + n].asCurrency();
    }
    if (q.next()) return;   // not exactly one
    v = x;
}

// Works like leeViaje: d keeps just its key unless exactly one row is found. The left join lets a
// DUA without a known exporter through, with an empty name.
void TDMTransitario::leeDua(db::Transaction& t, TDuaTransitario& d) const
{
    d = TDuaTransitario{d.Ano, d.Codigo};
    db::Query q(t, QStringLiteral(
        "SELECT D.DUA, D.TOTAL, D.EXPORTADOR, COALESCE(E.NOMBRE, '') AS NOMBREEXPORTADOR, D.DESTINATARIO, D.CONTENEDOR, "
        "D.TOTALEXENTO, D.TOTALNOEXENTO FROM DUAS D LEFT JOIN EXPORTADORES E ON E.EMPRESA = D.EMPRESA AND E.CODIGO = D.EXPORTADOR "
        "WHERE D.EMPRESA = :EMPRESA AND D.ANO = :ANO AND D.CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), d.Ano).bind(QStringLiteral("CODIGO"), d.Codigo);
    q.execute();
    if (!q.next()) return;
    TDuaTransitario x{d.Ano, d.Codigo};
    x.Encontrado = true;
    x.Dua = q["DUA"].asString();
    x.Total = q["TOTAL"].asCurrency();
    x.Exportador = enteroDe(q["EXPORTADOR"]);
    x.NombreExportador = q["NOMBREEXPORTADOR"].asString();
    x.Destinatario = q["DESTINATARIO"].asString();
    x.Contenedor = q["CONTENEDOR"].asString();
    x.TotalExento = q["TOTALEXENTO"].asCurrency();
    x.TotalNoExento = q["TOTALNOEXENTO"].asCurrency();
    if (q.next()) return;
    d = x;
}

// Brings in what others have committed to the linked trips and DUAS since they were read. Which
// rows are linked does not change; only their figures and, through them, the totals do.
void TDMTransitario::Refresca()
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    for (auto& v : viajes_) leeViaje(t, v);
    for (auto& d : duas_) leeDua(t, d);
    t.commit();
    CalculaTotales();
}

// Rebuilds figuras_ from the record, the lines and the link lists, calculates, and stores the
// totals in the file's row. Whatever changes one of those sources has to end here, or the stored
// totals fall behind.
void TDMTransitario::CalculaTotales()
{
    // Handlers and the Quita methods can arrive with no current row; there is then nothing to read
    // or to write the totals into.
    if (!enFila(fichero_)) return;
    TTransitario& f = figuras_;
    // Starts from an empty structure because the various lines are appended below; otherwise each
    // call would count them again.
    f = TTransitario();
    f.FleteEnDolares = enDolares(fichero_.value(QStringLiteral("FLETEENDOLARES")));
    f.Flete = importe(fichero_, QStringLiteral("FLETE"));
    f.FleteCambio = importe(fichero_, QStringLiteral("FLETECAMBIO"));
    f.Thc = importe(fichero_, QStringLiteral("THC"));
    f.Docs = importe(fichero_, QStringLiteral("DOCS"));
    f.Limpieza = importe(fichero_, QStringLiteral("LIMPIEZA"));
    f.ControlPrecinto = importe(fichero_, QStringLiteral("CONTROLPRECINTO"));
    f.ThcIva = importe(fichero_, QStringLiteral("THCIVA"));
    f.DocsIva = importe(fichero_, QStringLiteral("DOCSIVA"));
    f.LimpiezaIva = importe(fichero_, QStringLiteral("LIMPIEZAIVA"));
    f.ControlPrecintoIva = importe(fichero_, QStringLiteral("CONTROLPRECINTOIVA"));
    f.Viajes = viajes_;
    f.Duas = duas_;
    if (varios_.isOpen())
        for (int i = 0; i < varios_.rowCount(); ++i)
            f.Varios << TVarioTransitario{importeEn(varios_, i, QStringLiteral("VARIOSIMPORTE")), importeEn(varios_, i, QStringLiteral("TIPOIVA"))};
    CalculaTotalesTransitario(f, ajustes_->TipoIVA);
    const struct { const char* campo; Currency valor; } totales[] = {
        {"TOTALFOB", f.TotalFob}, {"TOTALDUAS", f.TotalDuas}, {"TOTALTRANSPORTE", f.TotalTransporte}, {"TOTALVARIOS", f.TotalVarios},
        {"TOTAL", f.Total}, {"TOTALEXENTO", f.TotalExento}, {"TOTALNOEXENTO", f.TotalNoExento}};
    for (const auto& x : totales) pon(fichero_, QString::fromLatin1(x.campo), x.valor);
}

void TDMTransitario::NuevoVario() { varios_.append(); }

void TDMTransitario::EliminaVario(int codigo)
{
    // An unknown code removes nothing. The totals are worked out here because the handler on
    // varios_ answers to a post, not to a removal.
    if (vaALinea(varios_, codigo)) varios_.remove();
    CalculaTotales();
}

// Links a trip in memory; the row in TRANSITARIOVIAJES is written on saving. A trip already in the
// list is ignored, so its amounts are not counted twice.
void TDMTransitario::AnadeViaje(int ano, int codigo)
{
    for (const auto& v : viajes_)
        if (v.Ano == ano && v.Codigo == codigo) return;
    TViajeTransitario v{ano, codigo};
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    leeViaje(t, v);
    t.commit();
    viajes_ << v;
    // Linked again, the trip no longer has to be offered as a candidate.
    viajesQuitados_.removeAll(TextoClave(empresa_, QString::number(ano), codigo));
    CalculaTotales();
}

void TDMTransitario::QuitaViaje(int ano, int codigo)
{
    const auto n = viajes_.removeIf([&](const TViajeTransitario& v) { return v.Ano == ano && v.Codigo == codigo; });
    // Until the save, the removed trip still has its link row in the database and would be missing
    // from the candidates; this entry makes ViajesSinTransitario offer it again. Nothing is noted
    // when the trip was not in the list.
    if (n > 0) viajesQuitados_ << TextoClave(empresa_, QString::number(ano), codigo);
    CalculaTotales();
}

// The same steps as AnadeViaje: a repeated DUA is ignored, and one taken out earlier in this edit
// leaves the removed list.
void TDMTransitario::AnadeDua(const QString& ano, int codigo)
{
    for (const auto& d : duas_)
        if (d.Ano == ano && d.Codigo == codigo) return;
    TDuaTransitario d{ano, codigo};
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    leeDua(t, d);
    t.commit();
    duas_ << d;
    duasQuitados_.removeAll(TextoClave(empresa_, ano, codigo));
    CalculaTotales();
}

void TDMTransitario::QuitaDua(const QString& ano, int codigo)
{
    const auto n = duas_.removeIf([&](const TDuaTransitario& d) { return d.Ano == ano && d.Codigo == codigo; });
    // Noted for DuasSinTransitario, which would otherwise skip the DUA while its link row still
    // exists.
    if (n > 0) duasQuitados_ << TextoClave(empresa_, ano, codigo);
    CalculaTotales();
}

// Keys of the trips now in the file, such as "0, 1202415" for trip 15 of 2024 in company 1. It
// hides trips added in this edit, which the database does not yet know as linked.
QString TDMTransitario::ListaExcluirViajes() const
{
    QString s = kSinAno;
    for (const auto& v : viajes_) s += QStringLiteral(", ") + TextoClave(empresa_, QString::number(v.Ano), v.Codigo);
    return s;
}

// Keys of the trips taken out since the file was opened or last saved.
QString TDMTransitario::ListaIncluirViajes() const
{
    QString s = kSinAno;
    for (const auto& k : viajesQuitados_) s += QStringLiteral(", ") + k;
    return s;
}

QString TDMTransitario::ListaExcluirDuas() const
{
    QString s = kSinAno;
    for (const auto& d : duas_) s += QLatin1Char(',') + TextoClave(empresa_, d.Ano, d.Codigo);
    return s;
}

QString TDMTransitario::ListaIncluirDuas() const
{
    QString s = kSinAno;
    for (const auto& k : duasQuitados_) s += QLatin1Char(',') + k;
    return s;
}

// Trips of the file's client in the given days, both ends included, that can still be linked. One
// qualifies if no file of the company has it or if it was removed in this edit, and in either case
// it must not be in the present list. The database thus gives the saved links and the two lists
// correct them with the unsaved ones.
QList<TCandidatoViaje> TDMTransitario::ViajesSinTransitario(const QDate& desde, const QDate& hasta) const
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    // The loading date is cast to a date so that a time of day does not leave out trips of the
    // last day.
    db::Query q(t, QStringLiteral(
        "SELECT V.ANO, V.CODIGO, V.ADMITASE, V.ENTREGUESE, V.PRECINTO, V.CONTENEDOR FROM VIAJES V "
        "WHERE V.EMPRESA = :EMPRESA AND V.CODCLIENTE = :CLIENTE "
        "AND CAST(V.FECHAESTIMADACARGA AS DATE) BETWEEN :DESDE AND :HASTA "
        "AND (NOT EXISTS (SELECT 1 FROM TRANSITARIOVIAJES TV WHERE TV.EMPRESA = V.EMPRESA AND TV.VIAJEANO = V.ANO "
        "AND TV.VIAJECODIGO = V.CODIGO) "
        "OR (V.EMPRESA || V.ANO || V.CODIGO) IN (SELECT RESULT FROM SPLITSTRING(:INCLUIR))) "
        "AND (V.EMPRESA || V.ANO || V.CODIGO) NOT IN (SELECT RESULT FROM SPLITSTRING(:EXCLUIR)) "
        "ORDER BY V.ANO, V.CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CLIENTE"), cliente())
        .bind(QStringLiteral("DESDE"), desde).bind(QStringLiteral("HASTA"), hasta)
        .bind(QStringLiteral("INCLUIR"), ListaIncluirViajes()).bind(QStringLiteral("EXCLUIR"), ListaExcluirViajes());
    q.execute();
    QList<TCandidatoViaje> r;
    while (q.next())
        r << TCandidatoViaje{q["ANO"].asInt(), q["CODIGO"].asInt(), q["ADMITASE"].asString(), q["ENTREGUESE"].asString(),
                             q["PRECINTO"].asString(), q["CONTENEDOR"].asString()};
    t.commit();
    return r;
}

// The counterpart of ViajesSinTransitario for DUAS, with the same correction by the two lists,
// filtering on the DUA's own date.
QList<TCandidatoDua> TDMTransitario::DuasSinTransitario(const QDate& desde, const QDate& hasta) const
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral(
        "SELECT D.ANO, D.CODIGO, D.DUA, D.DESTINATARIO, D.CONTENEDOR, D.FECHA, D.TOTAL FROM DUAS D "
        "WHERE D.EMPRESA = :EMPRESA AND D.CLIENTE = :CLIENTE AND D.FECHA BETWEEN :DESDE AND :HASTA "
        "AND (NOT EXISTS (SELECT 1 FROM TRANSITARIODUAS TD WHERE TD.EMPRESA = D.EMPRESA AND TD.DUAANO = D.ANO "
        "AND TD.DUACODIGO = D.CODIGO) "
        "OR (D.EMPRESA || D.ANO || D.CODIGO) IN (SELECT RESULT FROM SPLITSTRING(:INCLUIR))) "
        "AND (D.EMPRESA || D.ANO || D.CODIGO) NOT IN (SELECT RESULT FROM SPLITSTRING(:EXCLUIR)) "
        "ORDER BY D.ANO, D.CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CLIENTE"), cliente())
        .bind(QStringLiteral("DESDE"), desde).bind(QStringLiteral("HASTA"), hasta)
        .bind(QStringLiteral("INCLUIR"), ListaIncluirDuas()).bind(QStringLiteral("EXCLUIR"), ListaExcluirDuas());
    q.execute();
    QList<TCandidatoDua> r;
    while (q.next())
        r << TCandidatoDua{q["ANO"].asString(), q["CODIGO"].asInt(), q["DUA"].asString(), q["DESTINATARIO"].asString(),
                           q["CONTENEDOR"].asString(), q["FECHA"].isNull() ? QDate() : q["FECHA"].asDate(),
                           q["TOTAL"].asCurrency()};
    t.commit();
    return r;
}

bool TDMTransitario::HayCambios() const
{
    // The links are not part of the records, so they are compared first. The comparison follows
    // order as well as content: with trips A and B read, taking out A and adding it again gives B,
    // A, which counts as a change.
    if (clavesViajes() != viajesLeidos_ || clavesDuas() != duasLeidas_) return true;
    // The totals follow the rest and the linked rows.
    return documento_.hayCambios(inicial_, [](const QString& c) { return c.startsWith(QLatin1String("TOTAL")); });
}

// The link lists are not touched here; abre empties them when the next file is opened.
void TDMTransitario::Cancelar() { documento_.cancela(); }

// Writes the whole file inside the caller's transaction: check of the stored row, file and lines,
// then links. It throws when the file cannot be saved, and changes none of the baselines, so it
// can run again with another code if the file is renumbered.
void TDMTransitario::escribe(db::Transaction& t)
{
    const QString ano = Ano();
    const int codigo = Codigo();
    if (!insertando_) {
        // The lock holds the row until the transaction ends, so the invoice stamp cannot change
        // between this check and the write. A new file has no row yet and skips it.
        db::Query x(t, QStringLiteral("SELECT FACTURANUMERO FROM TRANSITARIO WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO WITH LOCK"));
        x.bind(kEmpresa, empresa_).bind(kAno, ano).bind(kCodigo, codigo);
        x.execute();
        if (!x.next()) throw EVelmora(QStringLiteral("El transitario ha sido eliminado por otro usuario."));
        const QString factura = QStringLiteral("FACTURANUMERO");
        // Cleared by this user; one another user stamped meanwhile is kept, as nothing writes it.
        const bool quitada = (fichero_.isNull(factura) || fichero_.asInt(factura) <= 0) && fichero_.changedFields(inicial_).contains(factura);
        // With 45 in the database and on opening, clearing the number here stops the save. If it
        // was empty on opening and another user has since stamped 45, the field has not changed in
        // this edit and the save goes on.
        if (!x["FACTURANUMERO"].isNull() && x["FACTURANUMERO"].asInt() > 0 && quitada)
            throw EVelmora(QStringLiteral("No se puede quitar la factura de un transitario facturado."));
    }
    // The lines took the file's key when they were added, and a change of date or a renumbering
    // may have altered it since; they must carry the present key before they are applied.
    sigueClave(varios_, QStringLiteral("TRANSITARIOANO"), ano, QStringLiteral("TRANSITARIOCODIGO"), codigo);
    documento_.aplica(t);

    // Links: the ones removed are deleted and the ones added written, the rest left as they are.
    const auto enlaces = [&](const char* tabla, const char* columnaAno, const char* columnaCodigo, const QList<QPair<QVariant, int>>& antes,
                             const QList<QPair<QVariant, int>>& ahora) {
        // The condition includes this file's key, so a link of the same trip or DUA to another
        // file is not deleted.
        const QString donde = QStringLiteral("EMPRESA = :EMPRESA AND %1 = :LANO AND %2 = :LCODIGO AND TRANSITARIOANO = :ANO "
                                             "AND TRANSITARIOCODIGO = :CODIGO").arg(QLatin1String(columnaAno), QLatin1String(columnaCodigo));
        const QString borra = QStringLiteral("DELETE FROM %1 WHERE %2").arg(QLatin1String(tabla), donde);
        const QString inserta = QStringLiteral("INSERT INTO %1 (EMPRESA, %2, %3, TRANSITARIOANO, TRANSITARIOCODIGO) "
                                               "VALUES (:EMPRESA, :LANO, :LCODIGO, :ANO, :CODIGO)")
                                    .arg(QLatin1String(tabla), QLatin1String(columnaAno), QLatin1String(columnaCodigo));
        const auto ejecuta = [&](const QString& sql, const QPair<QVariant, int>& k) {
            db::Query q(t, sql);
            q.bind(kEmpresa, empresa_).bind(kAno, ano).bind(kCodigo, codigo).bindVariant(QStringLiteral("LANO"), k.first)
                .bind(QStringLiteral("LCODIGO"), k.second);
            q.execute();
        };
        // With trips 1, 2 and 3 read and 2, 3 and 4 present, it deletes the link of 1 and inserts
        // that of 4.
        for (const auto& k : antes)
            if (!ahora.contains(k)) ejecuta(borra, k);
        for (const auto& k : ahora)
            if (!antes.contains(k)) ejecuta(inserta, k);
    };
    // A new file has no links stored, so an empty earlier list makes each present one an insert.
    enlaces("TRANSITARIOVIAJES", "VIAJEANO", "VIAJECODIGO", insertando_ ? QList<QPair<QVariant, int>>() : viajesLeidos_, clavesViajes());
    enlaces("TRANSITARIODUAS", "DUAANO", "DUACODIGO", insertando_ ? QList<QPair<QVariant, int>>() : duasLeidas_, clavesDuas());
}

// Saves the file and moves the baseline. On failure it returns false with insertando_, the link
// lists and the snapshot untouched, so the user can correct and save again.
bool TDMTransitario::GuardarTransitario()
{
    // A line still being edited is posted first, so that its amount enters the totals and its row
    // is written.
    varios_.post();
    CalculaTotales();
    Renumeracion r;
    // Only a file being created may take another number; a saved one is already known by its key.
    // The next code is asked for the year the file has at that moment, which may have followed its
    // date.
    r.puede = [this] { return insertando_; };
    r.siguiente = [this] { return SiguienteCodigo(Ano()); };
    r.rechazada = [] { MensajeError(QStringLiteral("En estos momentos existe algún proceso o problema que impide guardar transitarios.")); };
    bool renumerado = false;
    if (!guardaDocumento(*conexion_, documento_, [this](db::Transaction& t) { escribe(t); }, r, &renumerado)) return false;
    if (renumerado)
        MensajeInformacion(QStringLiteral("El número de transitario ha sido modificado porque otro usuario lo ha utilizado."));
    insertando_ = false;
    viajesLeidos_ = clavesViajes();
    duasLeidas_ = clavesDuas();
    // The deleted links are now gone from the database, so those trips and DUAS qualify as
    // candidates without help from these lists.
    viajesQuitados_.clear();
    duasQuitados_.clear();
    inicial_ = fichero_.snapshot();
    return true;
}

// Works directly on the database by key and does not look at the file open in this object. False
// also when the user declines; with preguntar false the question is skipped.
bool TDMTransitario::Eliminar(const QString& ano, int codigo, bool preguntar)
{
    if (preguntar && !MensajePregunta(QStringLiteral("¿Está seguro de querer borrar este transitario?"), 2)) return false;
    return eliminaDocumento(
        *conexion_, QStringLiteral("TRANSITARIO"), empresa_, ano, codigo, QStringLiteral("No se puede borrar un transitario facturado."),
        {"DELETE FROM TRANSITARIOVARIOS WHERE EMPRESA = :EMPRESA AND TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO",
         "DELETE FROM TRANSITARIOVIAJES WHERE EMPRESA = :EMPRESA AND TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO",
         "DELETE FROM TRANSITARIODUAS WHERE EMPRESA = :EMPRESA AND TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO",
         "DELETE FROM TRANSITARIO WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"});
}

} // namespace logistics
