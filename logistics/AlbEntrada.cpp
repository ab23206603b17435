/*
 * Keeps one goods-received note in memory, with its lines and tax totals, and reads, numbers,
 * saves and deletes such notes for one company. A note starts in Nuevo or Modificar; posting a
 * line refreshes the totals, and Guardar writes header and lines in one transaction. Beside the
 * note, the class remembers the key it is stored under and whether it is stored at all, and
 * escribe chooses between insert and update from that. After a write, those values may move only
 * once the commit has succeeded. Changing the year, series or number of a note that has lines
 * saves it at once.
 */
#include "logistics/AlbEntrada.h"

#include "base/Excepciones.h"
#include "base/UtilidadesImporteImpuestos.h"
#include "base/UtilidadesImporteImpuestosTotales.h"
#include "base/UtilidadesRedondeo.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "logistics/LineasTaller.h"
#include "sales/FacturaTotales.h"

namespace logistics {

namespace {

const Currency kCien = Currency::fromInt(100);

db::Value nulo() { return db::Value(db::Null{}); }
// Empty text is stored as NULL, and longer text is cut to largo characters so that it fits its
// column: 25 characters with a largo of 20 keep the first 20.
db::Value texto(const QString& s, int largo) { return s.isEmpty() ? nulo() : db::Value(s.left(largo)); }
// Zero and negative codes mean "none" and are stored as NULL. Modificar turns NULL back into 0, so
// the two must stay in step.
db::Value entero(int v) { return v > 0 ? db::Value(qint64(v)) : nulo(); }

const QString kErrorRenumerando =
    QStringLiteral("Ha ocurrido un error cambiando el número albarán. Compruebe que no se esté utilizando un número existente.");
const QString kRenumerado =
    QStringLiteral("Al modificar el número del albarán se han guardado el resto de cambios realizados en él.");

} // namespace

// Keeps pointers to the connection and the settings, so both must outlive this object. The article
// catalogue is loaded here, once, for the company in the settings.
TDMAlbEntrada::TDMAlbEntrada(db::Connection& conexion, const TAjustesEmpresa& ajustes)
    : conexion_(&conexion), ajustes_(&ajustes), empresa_(ajustes.EmpresaCodigo)
{
    articulos_.Carga(conexion, empresa_);
}

// Tells the listener, if one is set, that year, series or number may have changed. Callers run it
// after the note has its final values.
void TDMAlbEntrada::cambiaClave()
{
    if (OnCambiaClave) OnCambiaClave();
}

// Highest number used in that year and series, plus one: 1, 2 and 5 give 6, so gaps are not
// refilled. MAX over no rows yields NULL, which counts as 0 and gives 1. Nothing is reserved, so
// another user can take the same number before this note is saved; Guardar deals with that.
int TDMAlbEntrada::SiguienteNumero(int ano, const QString& serie)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT MAX(NUMERO) FROM ALBENTRADA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("SERIE"), serie);
    q.execute();
    const int maximo = q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
    t.commit();
    return maximo + 1;
}

void TDMAlbEntrada::PonUltimoNumero()
{
    if (albaran_.Ano > 0 && !albaran_.Serie.isEmpty()) albaran_.Numero = SiguienteNumero(albaran_.Ano, albaran_.Serie);
}

// Starts an unsaved note. The stored key is blanked because no row exists yet, and insertando_
// makes the first save an insert.
void TDMAlbEntrada::Nuevo(const QDate& hoy)
{
    albaran_ = TAlbEntrada();
    insertando_ = true;
    claveAno_ = 0;
    claveSerie_.clear();
    claveNumero_ = 0;
    codigoLinea_ = 1;
    albaran_.Fecha = hoy;
    albaran_.Ano = hoy.year();
    albaran_.Serie = QStringLiteral("A");
    // Has to follow the year and series, because it looks for the number within them and does
    // nothing while either is blank.
    PonUltimoNumero();
    cambiaClave();
}

// Loads the note into a local copy and hands it over only after the commit, so when the key is not
// found the note being edited stays as it was. The stored key is then set to the one asked for.
bool TDMAlbEntrada::Modificar(int ano, const QString& serie, int numero)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT * FROM ALBENTRADA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE AND NUMERO = :NUMERO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("SERIE"), serie).bind(QStringLiteral("NUMERO"), numero);
    q.execute();
    if (!q.next()) return false;
    TAlbEntrada a;
    a.Ano = ano;
    a.Serie = serie;
    a.Numero = numero;
    a.Fecha = q["FECHA"].isNull() ? QDate() : q["FECHA"].asDate();
    a.NumAlbProveedor = q["NUMALBPROVEEDOR"].asString();
    a.ProvCodigo = q["PROVCODIGO"].isNull() ? 0 : q["PROVCODIGO"].asInt();
    a.ProvRazonSocial = q["PROVRAZONSOCIAL"].asString();
    a.ProvDireccion = q["PROVDIRECCION"].asString();
    a.ProvCodigoPostal = q["PROVCODIGOPOSTAL"].asString();
    a.ProvLocalidad = q["PROVLOCALIDAD"].asString();
    a.ProvProvincia = q["PROVPROVINCIA"].asString();
    a.ProvNifCif = q["PROVNIFCIF"].asString();
    for (int n = 1; n <= 4; ++n) {
        TTramoAlbEntrada& tr = a.Tramos[n - 1];
        // A null rate is what marks a band as unused, the counterpart of how escribe stores it. A
        // rate of 0 is therefore still a used band.
        tr.Usado = !q[QStringLiteral("TIPOIVA%1").arg(n)].isNull();
        tr.Base = q[QStringLiteral("BASE%1").arg(n)].asCurrency();
        tr.TipoIVA = q[QStringLiteral("TIPOIVA%1").arg(n)].asCurrency();
        tr.IVA = q[QStringLiteral("IVA%1").arg(n)].asCurrency();
    }
    a.Total = q["TOTAL"].asCurrency();
    a.Almacen = q["ALMACEN"].isNull() ? 0 : q["ALMACEN"].asInt();
    db::Query l(t, QStringLiteral("SELECT * FROM ALBENTRADALINEAS WHERE EMPRESA = :EMPRESA AND ALBANO = :ANO AND "
                                  "ALBSERIE = :SERIE AND ALBNUMERO = :NUMERO ORDER BY CODIGOLINEA"));
    l.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("SERIE"), serie).bind(QStringLiteral("NUMERO"), numero);
    l.execute();
    int maximo = 0;
    while (l.next()) {
        TLineaAlbEntrada x;
        x.CodigoLinea = l["CODIGOLINEA"].asInt();
        x.ArtCodigo = l["ARTCODIGO"].isNull() ? 0 : l["ARTCODIGO"].asInt();
        x.Barcode = l["BARCODE"].asString();
        x.LoteProv = l["LOTEPROV"].asString();
        x.Concepto = l["CONCEPTO"].asString();
        x.Cantidad = l["CANTIDAD"].asCurrency();
        x.Precio = l["PRECIO"].asCurrency();
        x.Descuento = l["DESCUENTO"].asCurrency();
        x.Subtotal = l["SUBTOTAL"].asCurrency();
        x.Importe = l["IMPORTE"].asCurrency();
        x.TipoIVA = l["TIPOIVA"].asCurrency();
        x.TipoImpuesto = l["TIPOIMPUESTO"].isNull() ? 0 : l["TIPOIMPUESTO"].asInt();
        x.Suplido = !l["SUPLIDO"].isNull() && l["SUPLIDO"].asInt() == 1;
        // New lines must not repeat a code already in the note. Codes 1, 2 and 5 make the next one
        // 6, and a note without lines starts again at 1.
        maximo = std::max(maximo, x.CodigoLinea);
        a.Lineas << x;
    }
    t.commit();
    albaran_ = a;
    insertando_ = false;
    claveAno_ = ano;
    claveSerie_ = serie;
    claveNumero_ = numero;
    codigoLinea_ = maximo + 1;
    return true;
}

// Moves the note to another year under the next number there. The returned text speaks only of an
// invalid year; when the save fails, guardaRenumerado has already shown a message, the old year
// comes back and the result is empty.
QString TDMAlbEntrada::CambiaAno(int ano)
{
    if (ano <= 0) return QStringLiteral("El año del albarán no puede estar en blanco.");
    if (ano == albaran_.Ano) return {};
    const int antes = albaran_.Ano;
    // Set before aplicaNumero, which may write the whole note and takes the year from it.
    albaran_.Ano = ano;
    if (!aplicaNumero(SiguienteNumero(ano, albaran_.Serie))) albaran_.Ano = antes;
    // Runs after a failed change as well, so the listener shows the restored key.
    cambiaClave();
    return {};
}

// Works like CambiaAno, for the series. What was typed is normalised before it is compared, so " b
// " becomes "B" and retyping the current series in lower case changes nothing.
QString TDMAlbEntrada::CambiaSerie(const QString& serieTecleada)
{
    const QString serie = serieTecleada.trimmed().toUpper();
    if (serie.isEmpty()) return QStringLiteral("La serie del albarán no puede estar en blanco.");
    if (serie == albaran_.Serie) return {};
    const QString antes = albaran_.Serie;
    albaran_.Serie = serie;
    if (!aplicaNumero(SiguienteNumero(albaran_.Ano, serie))) albaran_.Serie = antes;
    cambiaClave();
    return {};
}

// Takes a number chosen by the user, provided no other note has it in the current year and series.
QString TDMAlbEntrada::CambiaNumero(int numero)
{
    if (numero <= 0) return QStringLiteral("El número de albarán no puede estar en blanco.");
    int usados = 0;
    {
        // The inner block ends this transaction before aplicaNumero opens its own to save.
        db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM ALBENTRADA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE AND NUMERO = :NUMERO"));
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), albaran_.Ano).bind(QStringLiteral("SERIE"), albaran_.Serie);
        q.bind(QStringLiteral("NUMERO"), numero);
        q.execute();
        usados = q.next() ? q.field(0).asInt() : 0;
        t.commit();
    }
    // The one match may be this very note: with 2024/A/7 loaded, typing 7 again finds its own row
    // and is allowed. A note not yet stored has no row, so for it a match is another note.
    const bool propio = !insertando_ && usados == 1 && numero == claveNumero_ && albaran_.Ano == claveAno_ && albaran_.Serie == claveSerie_;
    if (usados != 0 && !propio) return QStringLiteral("El número de albarán indicado ya está siendo utilizado.");
    aplicaNumero(numero);
    cambiaClave();
    return {};
}

// Gives the note its new number. Without lines the change stays in memory until Guardar. When the
// save fails only the number is put back here; year and series are for the caller to restore.
bool TDMAlbEntrada::aplicaNumero(int numero)
{
    const int antes = albaran_.Numero;
    albaran_.Numero = numero;
    // A note with lines moves to its new key at once, saved whole.
    if (!albaran_.Lineas.isEmpty() && !guardaRenumerado()) {
        albaran_.Numero = antes;
        return false;
    }
    return true;
}

// Saves the whole note under the key it now has in memory. The stored key still names the old row
// while escribe runs, since the update searches by it, and moves on only after the commit; a
// failure leaves it pointing at the row that exists.
bool TDMAlbEntrada::guardaRenumerado()
{
    try {
        db::TransactionOptions opciones;
        // A row locked by another user makes the save fail straight away instead of waiting.
        opciones.wait = false;
        db::Transaction t(*conexion_, opciones);
        escribe(t);
        t.commit();
    } catch (const db::Error&) {
        MensajeAviso(kErrorRenumerando);
        return false;
    } catch (const EVelmora&) {
        MensajeAviso(kErrorRenumerando);
        return false;
    }
    insertando_ = false;
    claveAno_ = albaran_.Ano;
    claveSerie_ = albaran_.Serie;
    claveNumero_ = albaran_.Numero;
    MensajeInformacion(kRenumerado);
    return true;
}

// An empty or invalid date gives false, so a blank date is not reported as belonging to another
// year.
bool TDMAlbEntrada::FechaDeOtroAno(const QDate& fecha) const
{
    return fecha.isValid() && fecha.year() != albaran_.Ano;
}

// Copies the supplier's data into the note, which stores it in columns of its own, so later
// changes to the supplier do not alter notes already saved. With no code or an unknown one only
// the code is cleared, and the name and address already in the note stay.
void TDMAlbEntrada::EstableceProveedor(int codigo)
{
    TAlbEntrada& a = albaran_;
    if (codigo <= 0) {
        a.ProvCodigo = 0;
        return;
    }
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT NIF, RAZONSOCIAL, DIRECCION, NUMERO, CODPOSTAL, LOCALIDAD, PROVINCIA FROM PROVEEDORES "
                                  "WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    if (!q.next()) {
        a.ProvCodigo = 0;
        t.commit();
        return;
    }
    a.ProvCodigo = codigo;
    a.ProvNifCif = q["NIF"].asString();
    a.ProvRazonSocial = q["RAZONSOCIAL"].asString();
    // NUMERO is the supplier's street number here, not a note number: Calle Mayor and 12 become
    // "Calle Mayor Nº: 12".
    a.ProvDireccion = q["DIRECCION"].asString() + QStringLiteral(" Nº: ") + q["NUMERO"].asString();
    a.ProvCodigoPostal = q["CODPOSTAL"].asString();
    a.ProvLocalidad = q["LOCALIDAD"].asString();
    a.ProvProvincia = q["PROVINCIA"].asString();
    t.commit();
}

// Prepares a line but does not add it to the note; PostLinea does that. The code is used up even
// if the line is then dropped, so codes may have gaps.
TLineaAlbEntrada TDMAlbEntrada::NuevaLinea()
{
    TLineaAlbEntrada l;
    l.CodigoLinea = codigoLinea_++;
    l.Cantidad = Currency::fromInt(1);
    l.TipoImpuesto = ajustes_->TipoImpuesto;
    l.TipoIVA = ajustes_->TipoIVA;
    if (albaran_.ProvCodigo > 0) {
        db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
        db::Query q(t, QStringLiteral("SELECT TIPOIVA, TIPOIMPUESTO FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CODIGO"), albaran_.ProvCodigo);
        q.execute();
        if (q.next()) {
            // The supplier's tax settings replace the company's. The tax type counts only above 0,
            // but any rate that is not null does, so a supplier at 0 % gets lines at 0 %.
            if (!q["TIPOIMPUESTO"].isNull() && q["TIPOIMPUESTO"].asInt() > 0) l.TipoImpuesto = q["TIPOIMPUESTO"].asInt();
            if (!q["TIPOIVA"].isNull()) l.TipoIVA = q["TIPOIVA"].asCurrency();
        }
        t.commit();
    }
    return l;
}

void TDMAlbEntrada::AsignaArticulo(TLineaAlbEntrada& l, int codigo) const
{
    // Goods received are bought: the line takes the article's purchase price.
    taller::AsignaArticulo(articulos_, l, codigo, &TDatosArticulo::PrecioCoste,
                           [this](TLineaAlbEntrada& x) { CalculaImporteLinea(x); });
}

// The article found goes through AsignaArticulo, so scanning a code and typing an article give the
// same price and recalculated amounts.
void TDMAlbEntrada::AsignaBarcode(TLineaAlbEntrada& l, const QString& barcode) const
{
    taller::AsignaBarcode(articulos_, l, barcode, [this](TLineaAlbEntrada& x, int codigo) { AsignaArticulo(x, codigo); });
}

// Derives Subtotal and Importe from quantity, price and discount, which it leaves as they are. The
// note's totals are not touched; they follow when the line is posted.
void TDMAlbEntrada::CalculaImporteLinea(TLineaAlbEntrada& l) const
{
    TAjustesFactura a;
    a.decimalesLinea = ajustes_->EmpresaDecimalesCalculos >= 0 ? 2 : 0;
    const TImportesLinea r = CalculaImportesLinea(QVariant::fromValue(l.Cantidad), QString(), QVariant::fromValue(l.Precio),
                                                  l.Descuento, Currency(), a);
    l.Subtotal = r.subtotal;
    l.Importe = r.importe;
}

// Works back from an amount that includes tax: 121 at 21 % gives 121 x 100 / 121 = 100 of base,
// and with a quantity of 4 a price of 25.
void TDMAlbEntrada::ImporteIVAIncluido(TLineaAlbEntrada& l, Currency total) const
{
    // The quantity is a divisor below, so zero becomes 1.
    if (l.Cantidad.isZero()) l.Cantidad = Currency::fromInt(1);
    l.Descuento = Currency();
    const Currency base = Currency::mulDiv(total, kCien, l.TipoIVA + kCien, Currency::Rounding::HalfAwayFromZero);
    l.Precio = Currency::mulDiv(base, Currency::fromInt(1), l.Cantidad, Currency::Rounding::HalfAwayFromZero);
    // The base is assigned directly, because the rounded price times the quantity can miss it: 100
    // over 3 units does not multiply back to exactly 100.
    l.Subtotal = base;
    l.Importe = base;
}

void TDMAlbEntrada::PostLinea(const TLineaAlbEntrada& linea, int indice)
{
    taller::PonLinea(albaran_.Lineas, linea, indice);
    CalculaTotales();
}

// Totals are recalculated only if a line was really removed.
void TDMAlbEntrada::EliminaLinea(int indice)
{
    if (taller::QuitaLinea(albaran_.Lineas, indice)) CalculaTotales();
}

// Rebuilds bands and total from the lines, so it must run after each change to them. Lines of 100
// at 21 % and 50 at 10 % give a base of 150 and 26 of tax, a total of 176.
void TDMAlbEntrada::CalculaTotales()
{
    TImporteImpuestos huecos;
    InicializaImpuestos(huecos);
    for (const TLineaAlbEntrada& l : albaran_.Lineas) AcumulaImpuesto(huecos, -1, l.TipoIVA, l.Importe);
    DatosTotalesImpuestos datos;
    datos.DecimalesTramos = -1;
    datos.DecimalesTotales = -1;
    const TotalesImpuestos r = CalculaTotalesImpuestos(huecos, datos);
    for (int n = 0; n < 4; ++n) {
        TTramoAlbEntrada& t = albaran_.Tramos[n];
        t.Usado = r.Tramos[n].Usado;
        // Unused bands are blanked, or the figures of a rate that no line has any more would
        // remain in the note.
        t.Base = t.Usado ? r.Tramos[n].Base : Currency();
        t.TipoIVA = t.Usado ? r.Tramos[n].TipoIVA : Currency();
        t.IVA = t.Usado ? r.Tramos[n].IVA : Currency();
    }
    albaran_.Total = RedondeaImporte(2, r.BaseImponible + r.IVATotal);
}

// Writes header and lines inside the caller's transaction. It neither commits nor changes
// insertando_ or the stored key; the callers do that, in that order.
void TDMAlbEntrada::escribe(db::Transaction& t)
{
    const TAlbEntrada& a = albaran_;
    const QString columnas = QStringLiteral(
        "FECHA, NUMALBPROVEEDOR, PROVCODIGO, PROVRAZONSOCIAL, PROVDIRECCION, PROVCODIGOPOSTAL, PROVLOCALIDAD, PROVPROVINCIA, "
        "PROVNIFCIF, BASE1, BASE2, BASE3, BASE4, IVA1, IVA2, IVA3, IVA4, TIPOIVA1, TIPOIVA2, TIPOIVA3, TIPOIVA4, TOTAL, ALMACEN");
    QStringList asignaciones, parametros;
    // Both statements are built from the one list: FECHA gives "FECHA = :FECHA" for the update and
    // ":FECHA" for the insert. The names must be separated by exactly a comma and a space, also
    // across the literal's line breaks, and each one needs a bind below.
    for (QString c : columnas.split(QStringLiteral(", "))) {
        asignaciones << c + QStringLiteral(" = :") + c;
        parametros << QStringLiteral(":") + c;
    }
    // The received-invoice mark is never written here: editing a note keeps it.
    db::Query q(t, insertando_
        ? QStringLiteral("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, %1) VALUES (:EMPRESA, :ANO, :SERIE, :NUMERO, %2)")
              .arg(columnas, parametros.join(QStringLiteral(", ")))
        : QStringLiteral("UPDATE ALBENTRADA SET ANO = :ANO, SERIE = :SERIE, NUMERO = :NUMERO, %1 WHERE EMPRESA = :EMPRESA AND "
                         "ANO = :OLD_ANO AND SERIE = :OLD_SERIE AND NUMERO = :OLD_NUMERO").arg(asignaciones.join(QStringLiteral(", "))));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), a.Ano).bind(QStringLiteral("SERIE"), a.Serie);
    q.bind(QStringLiteral("NUMERO"), a.Numero);
    q.bind(QStringLiteral("FECHA"), a.Fecha.isValid() ? db::Value(a.Fecha) : nulo());
    q.bind(QStringLiteral("NUMALBPROVEEDOR"), texto(a.NumAlbProveedor, 20)).bind(QStringLiteral("PROVCODIGO"), entero(a.ProvCodigo));
    q.bind(QStringLiteral("PROVRAZONSOCIAL"), texto(a.ProvRazonSocial, 150)).bind(QStringLiteral("PROVDIRECCION"), texto(a.ProvDireccion, 150));
    q.bind(QStringLiteral("PROVCODIGOPOSTAL"), texto(a.ProvCodigoPostal, 10)).bind(QStringLiteral("PROVLOCALIDAD"), texto(a.ProvLocalidad, 50));
    q.bind(QStringLiteral("PROVPROVINCIA"), texto(a.ProvProvincia, 50)).bind(QStringLiteral("PROVNIFCIF"), texto(a.ProvNifCif, 12));
    for (int n = 1; n <= 4; ++n) {
        const TTramoAlbEntrada& tr = a.Tramos[n - 1];
        q.bind(QStringLiteral("BASE%1").arg(n), tr.Usado ? db::Value(tr.Base) : nulo());
        q.bind(QStringLiteral("IVA%1").arg(n), tr.Usado ? db::Value(tr.IVA) : nulo());
        q.bind(QStringLiteral("TIPOIVA%1").arg(n), tr.Usado ? db::Value(RedondeaImporte(2, tr.TipoIVA)) : nulo());
    }
    q.bind(QStringLiteral("TOTAL"), RedondeaImporte(2, a.Total)).bind(QStringLiteral("ALMACEN"), entero(a.Almacen));
    // Only the update has these parameters. They carry the key the row was stored under, while
    // ANO, SERIE and NUMERO carry the new one.
    if (!insertando_)
        q.bind(QStringLiteral("OLD_ANO"), claveAno_).bind(QStringLiteral("OLD_SERIE"), claveSerie_).bind(QStringLiteral("OLD_NUMERO"), claveNumero_);
    q.execute();
    // No row updated means the note has gone since it was loaded. Throwing keeps the caller from
    // reaching its commit.
    if (!insertando_ && q.rowsAffected() == 0)
        throw EVelmora(QStringLiteral("El albarán ya no existe: otro usuario lo ha eliminado."));

    // The lines are written again whole under the note's key as it is now.
    if (!insertando_) {
        db::Query d(t, QStringLiteral("DELETE FROM ALBENTRADALINEAS WHERE EMPRESA = :EMPRESA AND ALBANO = :ANO AND ALBSERIE = :SERIE AND ALBNUMERO = :NUMERO"));
        d.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), claveAno_).bind(QStringLiteral("SERIE"), claveSerie_);
        d.bind(QStringLiteral("NUMERO"), claveNumero_);
        d.execute();
    }
    db::Query w(t, QStringLiteral(
        "INSERT INTO ALBENTRADALINEAS (EMPRESA, ALBANO, ALBSERIE, ALBNUMERO, CODIGOLINEA, ARTCODIGO, BARCODE, LOTEPROV, CONCEPTO, "
        "CANTIDAD, PRECIO, DESCUENTO, SUBTOTAL, IMPORTE, TIPOIVA, TIPOIMPUESTO, SUPLIDO) VALUES (:EMPRESA, :ANO, :SERIE, :NUMERO, "
        ":CODIGOLINEA, :ARTCODIGO, :BARCODE, :LOTEPROV, :CONCEPTO, :CANTIDAD, :PRECIO, :DESCUENTO, :SUBTOTAL, :IMPORTE, :TIPOIVA, "
        ":TIPOIMPUESTO, :SUPLIDO)"));
    // One statement serves all the lines, so each pass binds every parameter again. Lines keep the
    // code they were given, which is also the order Modificar reads them in.
    for (const TLineaAlbEntrada& l : a.Lineas) {
        w.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), a.Ano).bind(QStringLiteral("SERIE"), a.Serie);
        w.bind(QStringLiteral("NUMERO"), a.Numero).bind(QStringLiteral("CODIGOLINEA"), l.CodigoLinea);
        w.bind(QStringLiteral("ARTCODIGO"), entero(l.ArtCodigo)).bind(QStringLiteral("BARCODE"), texto(l.Barcode, 20));
        w.bind(QStringLiteral("LOTEPROV"), texto(l.LoteProv, 20)).bind(QStringLiteral("CONCEPTO"), texto(l.Concepto, 250));
        w.bind(QStringLiteral("CANTIDAD"), l.Cantidad).bind(QStringLiteral("PRECIO"), l.Precio).bind(QStringLiteral("DESCUENTO"), l.Descuento);
        w.bind(QStringLiteral("SUBTOTAL"), l.Subtotal).bind(QStringLiteral("IMPORTE"), l.Importe).bind(QStringLiteral("TIPOIVA"), l.TipoIVA);
        w.bind(QStringLiteral("TIPOIMPUESTO"), entero(l.TipoImpuesto)).bind(QStringLiteral("SUPLIDO"), l.Suplido ? 1 : 0);
        w.execute();
    }
}

// Returns true only when this call's own write was committed. After a failure the user has been
// told why and the note stays in memory.
bool TDMAlbEntrada::Guardar()
{
    if (albaran_.Ano <= 0 || albaran_.Serie.isEmpty() || albaran_.Numero <= 0) {
        MensajeAviso(QStringLiteral("Debe indicar año, serie y número del albarán."));
        return false;
    }
    try {
        db::TransactionOptions opciones;
        opciones.wait = false;   // a note another user is saving is told, not waited for
        db::Transaction t(*conexion_, opciones);
        escribe(t);
        t.commit();
    } catch (const db::Error& e) {
        // The number was free when it was offered but has been stored by someone else since. The
        // note takes the next free one; if it has lines, aplicaNumero also writes it under that
        // number, otherwise the change is only in memory until the next save.
        if (db::isDuplicateKey(e)) {
            MensajeAviso(QStringLiteral("El número de albarán para el año indicado ya existe.\r\nEl número será actualizado al último disponible."));
            const int numero = SiguienteNumero(albaran_.Ano, albaran_.Serie);
            aplicaNumero(numero);
            cambiaClave();
            return false;
        }
        if (e.isLockConflict()) {
            MensajeAviso(QStringLiteral("La modificación de este albarán está bloqueada por otro usuario."));
            return false;
        }
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e));
        return false;
    } catch (const EVelmora& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message());
        return false;
    }
    // From here on the note is a stored one, and the next Guardar updates the row with this key.
    insertando_ = false;
    claveAno_ = albaran_.Ano;
    claveSerie_ = albaran_.Serie;
    claveNumero_ = albaran_.Numero;
    return true;
}

// Deletes by the key passed in and leaves the note in memory alone. A key that matches no row also
// returns true.
bool TDMAlbEntrada::Eliminar(int ano, const QString& serie, int numero)
{
    try {
        db::TransactionOptions opciones;
        opciones.wait = false;
        db::Transaction t(*conexion_, opciones);
        // Both deletes use the same four parameter names, so one helper binds them.
        const auto liga = [&](db::Query& q) {
            q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("SERIE"), serie);
            q.bind(QStringLiteral("NUMERO"), numero);
        };
        // Lines go before their header, and in the same transaction, so a failure in either delete
        // leaves the note whole.
        db::Query l(t, QStringLiteral("DELETE FROM ALBENTRADALINEAS WHERE EMPRESA = :EMPRESA AND ALBANO = :ANO AND ALBSERIE = :SERIE AND ALBNUMERO = :NUMERO"));
        liga(l);
        l.execute();
        db::Query a(t, QStringLiteral("DELETE FROM ALBENTRADA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE AND NUMERO = :NUMERO"));
        liga(a);
        a.execute();
        t.commit();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error eliminando el albarán:\r\n") +
                     (e.isLockConflict() ? QStringLiteral("La modificación de este albarán está bloqueada por otro usuario.") : TextoErrorBaseDatos(e)));
        return false;
    }
    return true;
}

} // namespace logistics
