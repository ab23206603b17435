// Customs declarations: their figures and checks, and the module that edits one declaration with
// its inspections and other charges.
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

const QString kFactura = QStringLiteral("FACTURANUMERO");
// The declaration's figures a change of which works the totals out again.
const char* const kImportes[] = {"ARANCEL", "RECONOCIMIENTO", "SOLICITO", "IMPORTE", "IMPUESTOIVA", "IMPORTEIVA", "SOLICITOIVA",
                                 "RECONOCIMIENTOIVA"};
// Columns the program writes by itself: the invoice's stamp and the totals.
const QStringList kReglas = {QStringLiteral("FACTURASERIE"), QStringLiteral("FACTURAANO"), kFactura, QStringLiteral("TOTAL"),
                             QStringLiteral("TOTALEXENTO"), QStringLiteral("TOTALNOEXENTO")};

// The two line tables name their text and amount columns differently, so the caller passes those
// names; the code and TIPOIVA are read from the same columns in both. Rows are read by index, in
// the order of the record set.
QList<TLineaDua> lineasDe(const db::RecordSet& r, const QString& campoTexto, const QString& campoImporte)
{
    QList<TLineaDua> lineas;
    for (int i = 0; i < r.rowCount(); ++i)
        lineas << TLineaDua{enteroEn(r, i, kCodigo), r.valueAt(i, r.fieldIndex(campoTexto)).toString(), importeEn(r, i, campoImporte),
                            importeEn(r, i, QStringLiteral("TIPOIVA"))};
    return lineas;
}

} // namespace

// Works on the figures alone, without the database. Each charge is handed to reparte with whether
// its own VAT field is non-zero, together with the two running sums, so the split is decided
// charge by charge and not for the declaration as a whole.
void CalculaTotalesDua(TDua& d)
{
    Currency exento, noExento, inspecciones, varios;
    for (const auto& l : d.Inspecciones) {
        inspecciones += l.Importe;
        reparte(l.Importe, !l.TipoIva.isZero(), exento, noExento);
    }
    for (const auto& l : d.Varios) {
        varios += l.Importe;
        reparte(l.Importe, !l.TipoIva.isZero(), exento, noExento);
    }
    reparte(d.Solicito, !d.SolicitoIva.isZero(), exento, noExento);
    reparte(d.Reconocimiento, !d.ReconocimientoIva.isZero(), exento, noExento);
    reparte(d.Importe, !d.ImporteIva.isZero(), exento, noExento);
    // Arancel and ImpuestoIva have no VAT field of their own and go straight into the exempt
    // total.
    d.TotalExento = d.Arancel + exento + d.ImpuestoIva;
    d.TotalNoExento = noExento;
    // The total is added up from the amounts, not from the two partial totals, so a new kind of
    // charge has to be entered both here and in the split above. With Importe 50, Arancel 100,
    // ImpuestoIva 210 and nothing else it is 360.
    d.Total = varios + inspecciones + d.Importe + d.Reconocimiento + d.Solicito + d.Arancel + d.ImpuestoIva;
}

QString CompruebaDua(const TDua& d)
{
    if (d.ImportExport != QLatin1String("I") && d.ImportExport != QLatin1String("E"))
        return QStringLiteral("No puede aceptar una dua sin especificar si es Import/Export");
    if (d.Cliente <= 0) return QStringLiteral("No puede aceptar una dua sin Cliente");
    if (d.Exportador <= 0) return QStringLiteral("No puede aceptar una dua sin Exportador");
    return QString();
}

TDMDuas::TDMDuas(db::Connection& conexion, const TAjustesEmpresa& ajustes)
    : conexion_(&conexion), ajustes_(&ajustes), empresa_(ajustes.EmpresaCodigo)
{
    preparaRegistro(dua_, QStringLiteral("SELECT * FROM DUAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"),
                    QStringLiteral("DUAS"), {kEmpresa, kAno, kCodigo}, kReglas);
    preparaRegistro(inspecciones_,
                    QStringLiteral("SELECT * FROM INSPECCIONES WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO "
                                   "ORDER BY CODIGO"),
                    QStringLiteral("INSPECCIONES"), {kEmpresa, QStringLiteral("DUAANO"), QStringLiteral("DUACODIGO"), kCodigo});
    preparaRegistro(varios_,
                    QStringLiteral("SELECT * FROM DUASVARIOS WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO "
                                   "ORDER BY CODIGO"),
                    QStringLiteral("DUASVARIOS"), {kEmpresa, QStringLiteral("DUAANO"), QStringLiteral("DUACODIGO"), kCodigo});
    // The year comes from hoy_, which Nueva sets before it appends the row. Year and number are
    // written before FECHA on purpose: the handler of FECHA then finds the year already right and
    // does not ask for another number.
    dua_.onNewRecord([this](db::RecordSet& r) {
        const QString ano = QString::number(hoy_.year());
        r.setValue(kEmpresa, empresa_);
        r.setValue(kAno, ano);
        r.setValue(kCodigo, SiguienteCodigo(ano));
        r.setValue(QStringLiteral("FECHA"), hoy_);
        for (const char* c : {"IMPORTEIVA", "SOLICITOIVA", "RECONOCIMIENTOIVA"}) r.setValue(QString::fromLatin1(c), QVariant::fromValue(Currency()));
    });
    dua_.onChange(QStringLiteral("FECHA"), [this](db::RecordSet&) { fechaCambiada(); });
    // The total columns are not in this list; if they were, writing them in CalculaTotales would
    // call it again.
    for (const char* c : kImportes) dua_.onChange(QString::fromLatin1(c), [this](db::RecordSet&) { CalculaTotales(); });
    vacioEsNulo(dua_, QStringLiteral("IMPORTEXPORT"));
    // Sets up both line tables alike. The counter is captured by reference, which holds because
    // the ones passed are members of the module and live as long as the handlers.
    const auto lineas = [this](db::RecordSet& l, int& contador) {
        l.onNewRecord([this, &contador](db::RecordSet& r) {
            r.setValue(kEmpresa, empresa_);
            r.setValue(QStringLiteral("DUAANO"), Ano());
            r.setValue(QStringLiteral("DUACODIGO"), Codigo());
            // Line codes go on from the counter: lines loaded with codes 1, 2 and 5 are followed
            // by 6, and removing a line does not lower it.
            r.setValue(kCodigo, ++contador);
            r.setValue(QStringLiteral("TIPOIVA"), QVariant::fromValue(Currency()));
        });
        l.onAfterPost([this](db::RecordSet&) { CalculaTotales(); });
    };
    lineas(inspecciones_, codigoInspeccion_);
    lineas(varios_, codigoVarios_);
}

QString TDMDuas::Ano() const { return texto(dua_, kAno); }
int TDMDuas::Codigo() const { return entero(dua_, kCodigo); }

int TDMDuas::SiguienteCodigo(const QString& ano) const
{
    // Numbers are counted by company and year, so the same number can occur in different years.
    return siguienteCodigo(*conexion_, QStringLiteral("DUAS"), empresa_, ano);
}

// Starts a new declaration, dropping the edit in hand. The date, the insert flag and the line
// counters must be set before the row is appended, because the new-record handlers read them.
void TDMDuas::Nueva(const QDate& hoy)
{
    Cancelar();
    hoy_ = hoy;
    insertando_ = true;
    codigoInspeccion_ = codigoVarios_ = 0;
    // Opened with code -1, so that the record sets are open but empty when the new row is added.
    documento_.abre(*conexion_, empresa_, QString::number(hoy.year()), -1);
    dua_.append();
    CalculaTotales();
    // Taken after the defaults and totals are written, so that a new declaration the user has not
    // touched does not count as changed.
    inicial_ = dua_.snapshot();
}

// Opens a saved declaration for editing. False when it does not exist; the previous edit has been
// dropped by then all the same.
bool TDMDuas::Modificar(const QString& ano, int codigo)
{
    Cancelar();
    documento_.abre(*conexion_, empresa_, ano, codigo);
    if (dua_.isEmpty()) return false;
    insertando_ = false;
    // New lines go on after the highest code loaded, so they do not clash with the saved ones.
    codigoInspeccion_ = maximo(inspecciones_, kCodigo);
    codigoVarios_ = maximo(varios_, kCodigo);
    CalculaTotales();
    inicial_ = dua_.snapshot();
    return true;
}

void TDMDuas::CambiaFecha(const QDate& fecha)
{
    // An invalid date is stored as null; the handler of FECHA then leaves year and number as they
    // were.
    dua_.setValue(QStringLiteral("FECHA"), fecha.isValid() ? QVariant(fecha) : QVariant());
}

// Keeps the key in step with the date, since the number belongs to the year. A change within the
// same year does nothing. A declaration saved as number 15 takes the next free number when moved
// to another year, and gets 15 back if it returns before being saved.
void TDMDuas::fechaCambiada()
{
    const QDate f = dua_.asDate(QStringLiteral("FECHA"));
    if (!f.isValid()) return;
    const QString ano = QString::number(f.year());
    if (ano == Ano()) return;
    // A saved declaration back in its own year keeps its number.
    const bool suyo = !insertando_ && ano == dua_.oldValue(kAno).toString();
    // oldValue is the key as it was read, not the one now shown. A new declaration has no saved
    // key, so it asks for a number at each change of year.
    const int codigo = suyo ? dua_.oldValue(kCodigo).toInt() : SiguienteCodigo(ano);
    dua_.setValue(kAno, ano);
    dua_.setValue(kCodigo, codigo);
}

void TDMDuas::NuevaInspeccion() { inspecciones_.append(); }
void TDMDuas::NuevoVario() { varios_.append(); }

void TDMDuas::EliminaInspeccion(int codigo)
{
    if (vaALinea(inspecciones_, codigo)) inspecciones_.remove();
    // The lines' own handler runs after a post, so a removal has to bring the totals up to date
    // here.
    CalculaTotales();
}

void TDMDuas::EliminaVario(int codigo)
{
    if (vaALinea(varios_, codigo)) varios_.remove();
    CalculaTotales();
}

// Copies the current values, saved or not, into a plain structure and works out its totals without
// writing them back; CalculaTotales does that. With no current row it returns the empty structure.
TDua TDMDuas::Figuras() const
{
    TDua d;
    if (!enFila(dua_)) return d;
    d.Cliente = entero(dua_, QStringLiteral("CLIENTE"));
    d.Exportador = entero(dua_, QStringLiteral("EXPORTADOR"));
    d.ImportExport = dua_.asString(QStringLiteral("IMPORTEXPORT"));
    d.Importe = importe(dua_, QStringLiteral("IMPORTE"));
    d.Solicito = importe(dua_, QStringLiteral("SOLICITO"));
    d.Reconocimiento = importe(dua_, QStringLiteral("RECONOCIMIENTO"));
    d.Arancel = importe(dua_, QStringLiteral("ARANCEL"));
    d.ImpuestoIva = importe(dua_, QStringLiteral("IMPUESTOIVA"));
    d.ImporteIva = importe(dua_, QStringLiteral("IMPORTEIVA"));
    d.SolicitoIva = importe(dua_, QStringLiteral("SOLICITOIVA"));
    d.ReconocimientoIva = importe(dua_, QStringLiteral("RECONOCIMIENTOIVA"));
    if (inspecciones_.isOpen()) d.Inspecciones = lineasDe(inspecciones_, QStringLiteral("INSPECCIONNOMBRE"), QStringLiteral("IMPORTE"));
    if (varios_.isOpen()) d.Varios = lineasDe(varios_, QStringLiteral("VARIOSTEXTO"), QStringLiteral("VARIOSIMPORTE"));
    CalculaTotalesDua(d);
    return d;
}

void TDMDuas::CalculaTotales()
{
    if (!enFila(dua_)) return;
    const TDua d = Figuras();
    pon(dua_, QStringLiteral("TOTAL"), d.Total);
    pon(dua_, QStringLiteral("TOTALEXENTO"), d.TotalExento);
    pon(dua_, QStringLiteral("TOTALNOEXENTO"), d.TotalNoExento);
}

bool TDMDuas::HayCambios() const
{
    // The total columns are set apart because the module writes them itself; a real change shows
    // in the figures they come from.
    return documento_.hayCambios(inicial_, [](const QString& c) { return c.startsWith(QLatin1String("TOTAL")); });
}

void TDMDuas::Cancelar() { documento_.cancela(); }

// Writes the declaration inside the save's transaction: it checks the saved row, carries the lines
// and links over to the current key, and then applies the edit. The key is read anew on each call,
// so a number changed by GuardarDua's renumbering reaches the lines as well.
void TDMDuas::escribe(db::Transaction& t)
{
    const QString ano = Ano();
    const int codigo = Codigo();
    // The key under which the row stands in the database. For a new declaration it equals the
    // current one, so movida is false.
    const QString anoLeido = insertando_ ? ano : dua_.oldValue(kAno).toString();
    const int codigoLeido = insertando_ ? codigo : dua_.oldValue(kCodigo).toInt();
    const bool movida = ano != anoLeido || codigo != codigoLeido;
    if (!insertando_) {
        // WITH LOCK holds the row until the transaction ends, so the invoice number checked here
        // cannot change before the edit is written. The row is sought by its old key, as the new
        // one is not stored yet.
        db::Query f(t, QStringLiteral("SELECT FACTURANUMERO FROM DUAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO WITH LOCK"));
        f.bind(kEmpresa, empresa_).bind(kAno, anoLeido).bind(kCodigo, codigoLeido);
        f.execute();
        if (!f.next()) throw EVelmora(QStringLiteral("La dua ha sido eliminada por otro usuario."));
        const bool facturada = !f[kFactura].isNull() && f[kFactura].asInt() > 0;
        // Cleared by this user; one another user stamped meanwhile is kept, as nothing writes it.
        const bool quitada = (dua_.isNull(kFactura) || dua_.asInt(kFactura) <= 0) && dua_.changedFields(inicial_).contains(kFactura);
        if (facturada && quitada)
            throw EVelmora(QStringLiteral("No se puede quitar la factura de una dua facturada."));
        // Its invoice lines name it by its key.
        if (facturada && movida) throw EVelmora(QStringLiteral("No se puede cambiar el año de una dua facturada."));
    }
    // The lines follow the declaration's key; a moved declaration takes its forwarding links along.
    sigueClave(inspecciones_, QStringLiteral("DUAANO"), ano, QStringLiteral("DUACODIGO"), codigo);
    sigueClave(varios_, QStringLiteral("DUAANO"), ano, QStringLiteral("DUACODIGO"), codigo);
    if (!insertando_ && movida) {
        db::Query m(t, QStringLiteral("UPDATE TRANSITARIODUAS SET DUAANO = :ANO, DUACODIGO = :CODIGO "
                                      "WHERE EMPRESA = :EMPRESA AND DUAANO = :OLD_ANO AND DUACODIGO = :OLD_CODIGO"));
        m.bind(kEmpresa, empresa_).bind(kAno, ano).bind(kCodigo, codigo).bind(QStringLiteral("OLD_ANO"), anoLeido)
            .bind(QStringLiteral("OLD_CODIGO"), codigoLeido);
        m.execute();
    }
    // Comes after the lines have taken the current key, so that they are written under it.
    documento_.aplica(t);
}

bool TDMDuas::GuardarDua()
{
    // Posts a line still being edited first, so that its amount enters the totals and is saved.
    for (db::RecordSet* r : {&inspecciones_, &varios_}) r->post();
    CalculaTotales();
    Renumeracion r;
    // A new declaration, or a saved one moved to another year.
    r.puede = [this] {
        return insertando_ || Ano() != dua_.oldValue(kAno).toString() || Codigo() != dua_.oldValue(kCodigo).toInt();
    };
    r.siguiente = [this] { return SiguienteCodigo(Ano()); };
    r.rechazada = [] {
        MensajeError(QStringLiteral("En estos momentos existe algún problema que impide dar de alta Duas.\r\n"
                                    "Vuelva a intentarlo mas tarde."));
    };
    if (!guardaDocumento(*conexion_, documento_, [this](db::Transaction& t) { escribe(t); }, r)) return false;
    // Reached after a successful save only: from here the declaration counts as saved and later
    // changes are measured against the new snapshot. A failed save leaves both as they were, so it
    // can be tried again.
    insertando_ = false;
    inicial_ = dua_.snapshot();
    return true;
}

bool TDMDuas::EliminarDua(const QString& ano, int codigo, bool preguntar)
{
    if (preguntar && !MensajePregunta(QStringLiteral("¿Esta seguro de querer borrar esta dua?"))) return false;
    // The statements remove the inspections, the other charges and the forwarding links before the
    // declaration they name. The text passed is the reason shown when it is invoiced.
    return eliminaDocumento(*conexion_, QStringLiteral("DUAS"), empresa_, ano, codigo, QStringLiteral("No se puede borrar una dua facturada."),
                            {"DELETE FROM INSPECCIONES WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO",
                             "DELETE FROM DUASVARIOS WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO",
                             "DELETE FROM TRANSITARIODUAS WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO",
                             "DELETE FROM DUAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"});
}

} // namespace logistics
