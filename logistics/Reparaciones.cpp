/*
 * Keeps one workshop repair in memory, works out its line amounts and totals, and loads, saves and
 * deletes it in the database. Nuevo or Modificar fills reparacion_ and sets insertando_ and the
 * stored key; line edits then pass through PostLinea or EliminaLinea, which recalculate the
 * totals, and Guardar writes the result through escribe. The stored key (claveAno_, claveCodigo_)
 * is held apart from the year and number being edited, so a repair can be renumbered and its old
 * row still found. filaLeida_ holds the row as read, and a later save is checked against it. The
 * vehicle and driver lists depend on the owner and on VerTodos, and are reloaded when either is
 * set.
 */
#include "logistics/Reparaciones.h"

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
#include "db/RowConflict.h"
#include "logistics/LineasTaller.h"
#include "sales/FacturaTotales.h"

namespace logistics {

namespace {

db::Value nulo() { return db::Value(db::Null{}); }
// Cuts the text to the given length, and stores an empty string as NULL.
db::Value texto(const QString& s, int largo) { return s.isEmpty() ? nulo() : db::Value(s.left(largo)); }
// Zero means "not set" in the integer codes of TReparacion, so zero and negative values are stored
// as NULL. enteroDe does the reverse on reading.
db::Value entero(int v) { return v > 0 ? db::Value(qint64(v)) : nulo(); }
// An unused bracket is stored as NULL and not as zero. Modificar relies on this, because it tells
// a used bracket by a TIPOIVA that is not NULL; a bracket at 0 % is therefore still read back as
// used.
db::Value importe(bool usado, Currency c) { return usado ? db::Value(c) : nulo(); }

// NULL becomes 0, the value the rest of the class treats as "no owner", "no vehicle" and so on.
int enteroDe(const db::Field& f) { return f.isNull() ? 0 : f.asInt(); }

} // namespace

// Goes through the shared invoice calculation with an empty text and two zero amounts, so just
// quantity and price count. For example, 3 × 1.2345 gives 3.70 when decimalesCalculos is 2, and
// 3.7035 with another setting.
Currency ImporteLineaReparacion(Currency cantidad, Currency precio, int decimalesCalculos)
{
    TAjustesFactura a;
    a.decimalesLinea = decimalesCalculos == 2 ? 2 : 0;
    return CalculaImportesLinea(QVariant::fromValue(cantidad), QString(), QVariant::fromValue(precio), Currency(), Currency(), a).importe;
}

void CalculaTotalesReparacion(TReparacion& r, int decimalesCalculos)
{
    TImporteImpuestos huecos;
    InicializaImpuestos(huecos);
    // The lines are gathered by VAT rate into working brackets, outside r. Both this step and the
    // calculation below come before the first write to r, which is what keeps the repair intact if
    // there are too many rates.
    for (const TLineaReparacion& l : r.Lineas) AcumulaImpuesto(huecos, -1, l.TipoIVA, l.Importe);
    DatosTotalesImpuestos datos;
    // Descuento, RE and IRPF are inputs taken from the repair and are not changed here; their
    // results go to the totals, such as RETotal and IRPFTotal.
    datos.Descuento = r.Descuento;
    datos.RE = r.RE;
    datos.Retencion = r.IRPF;
    datos.DecimalesTramos = datos.DecimalesTotales = decimalesCalculos == 2 ? 2 : -1;
    const TotalesImpuestos t = CalculaTotalesImpuestos(huecos, datos);
    for (int n = 0; n < 4; ++n) {
        const TramoTotales& o = t.Tramos[n];
        TTramoReparacion& d = r.Tramos[n];
        // Each bracket is emptied before it is filled. Without this, a rate whose last line was
        // deleted would leave its old amounts in the repair, and they would be saved.
        d = TTramoReparacion();
        if (!o.Usado) continue;
        d.Usado = true;
        d.Subtotal = o.Subtotal;
        d.Base = o.Base;
        d.TipoIVA = o.TipoIVA;
        d.IVA = o.IVA;
        d.RE = o.RE;
    }
    r.Subtotal = t.Subtotal;
    r.BaseImponible = t.BaseImponible;
    r.RETotal = t.RETotal;
    // IVATotal includes the surcharge, although RETotal also holds it separately: VAT of 21.00 and
    // a surcharge of 5.20 give an IVATotal of 26.20. Code that adds RETotal to IVATotal would
    // count the surcharge twice.
    r.IVATotal = RedondeaImporte(datos.DecimalesTotales, t.IVATotal + t.RETotal);
    r.IRPFTotal = t.RetencionTotal;
    r.Total = t.Total;
}

TDmReparaciones::TDmReparaciones(db::Connection& conexion, const TAjustesEmpresa& ajustes)
    : conexion_(&conexion), ajustes_(&ajustes), empresa_(ajustes.EmpresaCodigo)
{
    // The connection and the settings are kept as pointers, so both must outlive this object. The
    // articles are loaded once here, for the company, and the line methods then look them up in
    // articulos_.
    articulos_.Carga(conexion, empresa_);
}

int TDmReparaciones::Decimales() const
{
    return ajustes_->DecCalculosIntermedios;
}

int TDmReparaciones::SiguienteNumero(int ano)
{
    // Runs in a short transaction of its own and reserves nothing: two users can be given the same
    // number, and Guardar settles that when the second one saves.
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) FROM REPARACIONES WHERE EMPRESA = :EMPRESA AND ANO = :ANO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano);
    q.execute();
    // MAX over a year without repairs gives NULL, so the first number is 1. Gaps are not filled:
    // with 1, 2 and 5 stored the next number is 6.
    const int maximo = q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
    t.commit();
    return maximo + 1;
}

void TDmReparaciones::PonUltimoNumero()
{
    // Without a valid year the number is left as it was, since numbering runs per year.
    if (reparacion_.Ano > 0) reparacion_.Codigo = SiguienteNumero(reparacion_.Ano);
}

void TDmReparaciones::CambiaAno(int ano)
{
    if (ano <= 0 || ano == reparacion_.Ano) return;
    reparacion_.Ano = ano;
    // Going back to the year under which the repair is stored restores its own number instead of
    // taking a new one. For example, repair 15 of 2023 moved to 2024 takes the next number of
    // 2024, and moved back to 2023 it is 15 again. A new repair has no stored key, so it takes the
    // next number each time the year changes.
    if (!insertando_ && ano == claveAno_) reparacion_.Codigo = claveCodigo_;
    else PonUltimoNumero();
}

void TDmReparaciones::Nuevo(const QDate& hoy)
{
    reparacion_ = TReparacion();
    insertando_ = true;
    // There is no stored row yet, so the key is zero. escribe looks at the key and at filaLeida_
    // just when insertando_ is false, so what an earlier repair left in filaLeida_ does no harm.
    claveAno_ = claveCodigo_ = 0;
    codigoLinea_ = 1;
    reparacion_.Ano = hoy.year();
    reparacion_.FechaEntrada = hoy;
    reparacion_.VerTodos = false;
    // Needs the year set above. The lists below need the cleared owner: with none set they load
    // the vehicles and drivers of every carrier.
    PonUltimoNumero();
    FiltraVehiculos();
    FiltraConductores();
}

bool TDmReparaciones::Modificar(int ano, int codigo)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT * FROM REPARACIONES WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    // Nothing of the object has changed at this point, so when the repair is not found the one
    // that was open stays as it was.
    if (!q.next()) return false;
    // The repair is built in a local and assigned to reparacion_ after the lines have been read.
    TReparacion r;
    r.Ano = ano;
    r.Codigo = codigo;
    r.Propietario = enteroDe(q["PROPIETARIO"]);
    r.CodVehiculo = enteroDe(q["CODVEHICULO"]);
    r.FechaEntrada = q["FECHAENTRADA"].isNull() ? QDate() : q["FECHAENTRADA"].asDate();
    r.FechaSalida = q["FECHASALIDA"].isNull() ? QDate() : q["FECHASALIDA"].asDate();
    r.DescripcionGeneral = q["DESCRIPCIONGENERAL"].asString();
    r.TipoReparacion = enteroDe(q["TIPOREPARACION"]);
    r.Conductor = enteroDe(q["CONDUCTOR"]);
    r.VerTodos = enteroDe(q["VERTODOS"]) == 1;
    r.TipoTaller = q["TIPOTALLER"].asString();
    r.CodigoTaller = enteroDe(q["CODIGOTALLER"]);
    for (int n = 1; n <= 4; ++n) {
        TTramoReparacion& tr = r.Tramos[n - 1];
        // The VAT rate column tells whether the bracket is in use, matching the NULL that escribe
        // stores for a free one.
        tr.Usado = !q[QStringLiteral("TIPOIVA%1").arg(n)].isNull();
        tr.Subtotal = q[QStringLiteral("SUBTOTAL%1").arg(n)].asCurrency();
        tr.Base = q[QStringLiteral("BASE%1").arg(n)].asCurrency();
        tr.TipoIVA = q[QStringLiteral("TIPOIVA%1").arg(n)].asCurrency();
        tr.IVA = q[QStringLiteral("IVA%1").arg(n)].asCurrency();
        tr.RE = q[QStringLiteral("RE%1").arg(n)].asCurrency();
    }
    r.Subtotal = q["SUBTOTAL"].asCurrency();
    r.Descuento = q["DESCUENTO"].asCurrency();
    r.BaseImponible = q["BASEIMPONIBLE"].asCurrency();
    r.RE = q["RE"].asCurrency();
    r.RETotal = q["RETOTAL"].asCurrency();
    r.IVATotal = q["IVATOTAL"].asCurrency();
    r.IRPF = q["IRPF"].asCurrency();
    r.IRPFTotal = q["IRPFTOTAL"].asCurrency();
    r.Total = q["TOTAL"].asCurrency();
    r.FacturaSerie = q["FACTURASERIE"].asString();
    r.FacturaAno = q["FACTURAANO"].asString();
    r.FacturaNumero = enteroDe(q["FACTURANUMERO"]);
    // Keeps the header row as it stands in the database, for escribe to compare when saving. It
    // has to be taken while q is on that row.
    filaLeida_ = db::rowAsRead(q);
    db::Query l(t, QStringLiteral("SELECT * FROM REPARACIONESLINEAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO ORDER BY LINEA"));
    l.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
    l.execute();
    int ultima = 0;
    while (l.next()) {
        TLineaReparacion x;
        x.Linea = l["LINEA"].asInt();
        x.Barcode = l["BARCODE"].asString();
        x.ArtCodigo = enteroDe(l["ARTCODIGO"]);
        x.Concepto = l["CONCEPTO"].asString();
        x.Cantidad = l["CANTIDAD"].asCurrency();
        x.Precio = l["PRECIO"].asCurrency();
        x.Importe = l["IMPORTE"].asCurrency();
        x.TipoIVA = l["TIPOIVA"].asCurrency();
        ultima = x.Linea;
        r.Lineas << x;
    }
    t.commit();
    reparacion_ = r;
    insertando_ = false;
    claveAno_ = ano;
    claveCodigo_ = codigo;
    codigoLinea_ = ultima + 1;
    // These come after reparacion_ is assigned, because both filters read Propietario and VerTodos
    // from it.
    FiltraVehiculos();
    FiltraConductores();
    return true;
}

QList<QPair<int, QString>> TDmReparaciones::Transportistas()
{
    QList<QPair<int, QString>> lista;
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    q.bind(QStringLiteral("EMPRESA"), empresa_);
    q.execute();
    while (q.next()) lista << qMakePair(q["CODIGO"].asInt(), q["NOMBRE"].asString());
    t.commit();
    return lista;
}

void TDmReparaciones::FiltraVehiculos()
{
    // With the owner unset or VerTodos on, the condition becomes CODTRANSPORTISTA > 0, which also
    // leaves out vehicles with a NULL carrier. :PROPIETARIO exists just in the other form of the
    // query, so it is bound only then. FiltraConductores uses the same rule, and the two should be
    // changed together.
    const bool todos = reparacion_.Propietario <= 0 || reparacion_.VerTodos;
    vehiculos_.clear();
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT CODIGO, MATRICULA, CODTRANSPORTISTA FROM VEHICULOS WHERE EMPRESA = :EMPRESA AND %1 "
                                  "ORDER BY MATRICULA, CODIGO")
                       .arg(todos ? QStringLiteral("CODTRANSPORTISTA > 0") : QStringLiteral("CODTRANSPORTISTA = :PROPIETARIO")));
    q.bind(QStringLiteral("EMPRESA"), empresa_);
    if (!todos) q.bind(QStringLiteral("PROPIETARIO"), reparacion_.Propietario);
    q.execute();
    while (q.next()) vehiculos_ << TVehiculoTaller{q["CODIGO"].asInt(), q["MATRICULA"].asString(), enteroDe(q["CODTRANSPORTISTA"])};
    t.commit();
}

void TDmReparaciones::FiltraConductores()
{
    // Same choice as in FiltraVehiculos, so that both lists show the same carriers.
    const bool todos = reparacion_.Propietario <= 0 || reparacion_.VerTodos;
    conductores_.clear();
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT CODIGO, NIF, CODTRANSPORTISTA, NOMBRE, APELLIDO1, APELLIDO2 FROM CONDUCTORES "
                                  "WHERE EMPRESA = :EMPRESA AND %1 ORDER BY NOMBRE, CODIGO")
                       .arg(todos ? QStringLiteral("CODTRANSPORTISTA > 0") : QStringLiteral("CODTRANSPORTISTA = :PROPIETARIO")));
    q.bind(QStringLiteral("EMPRESA"), empresa_);
    if (!todos) q.bind(QStringLiteral("PROPIETARIO"), reparacion_.Propietario);
    q.execute();
    while (q.next()) {
        TConductorTaller c;
        c.Codigo = q["CODIGO"].asInt();
        c.NIF = q["NIF"].asString();
        c.Transportista = enteroDe(q["CODTRANSPORTISTA"]);
        c.Nombre = q["NOMBRE"].asString();
        c.NombreCompleto = c.Nombre + QLatin1Char(' ') + q["APELLIDO1"].asString() + QLatin1Char(' ') + q["APELLIDO2"].asString();
        conductores_ << c;
    }
    t.commit();
}

void TDmReparaciones::EstableceVehiculo(int codigo)
{
    // The vehicle is set before the owner because EstablecePropietario looks at CodVehiculo to
    // decide whether VerTodos is kept. Zero or a negative code removes the vehicle and leaves
    // owner and lists alone.
    reparacion_.CodVehiculo = codigo > 0 ? codigo : 0;
    if (codigo < 1) return;
    for (const TVehiculoTaller& v : vehiculos_)
        if (v.Codigo == codigo) {
            // This call reloads vehiculos_, the list being walked, so v is no longer valid
            // afterwards and the method must return at once. A vehicle that is not in the loaded
            // list leaves the owner unchanged.
            EstablecePropietario(v.Transportista);
            return;
        }
}

void TDmReparaciones::EstablecePropietario(int codigo)
{
    reparacion_.Propietario = codigo > 0 ? codigo : 0;
    // With a vehicle chosen VerTodos keeps its value, so a user who is viewing every carrier goes
    // on doing so. Without one, EstableceVerTodos(false) narrows the lists to the new owner and
    // does the reload itself.
    if (reparacion_.CodVehiculo > 0) {
        FiltraVehiculos();
        FiltraConductores();
    } else {
        EstableceVerTodos(false);
    }
}

void TDmReparaciones::EstableceVerTodos(bool verTodos)
{
    reparacion_.VerTodos = verTodos;
    FiltraVehiculos();
    FiltraConductores();
}

TLineaReparacion TDmReparaciones::NuevaLinea()
{
    TLineaReparacion l;
    // The number is used up when the line is created, not when it is posted. A line that is then
    // abandoned leaves a gap, but two lines created this way never share a number.
    l.Linea = codigoLinea_++;
    l.Cantidad = Currency::fromInt(1);
    l.TipoIVA = ajustes_->TipoIVA;
    return l;
}

void TDmReparaciones::AsignaArticulo(TLineaReparacion& l, int codigo) const
{
    // Repairs are charged to the vehicle's owner: the line takes the sale price.
    taller::AsignaArticulo(articulos_, l, codigo, &TDatosArticulo::PrecioActual,
                           [this](TLineaReparacion& x) { CalculaImporteLinea(x); });
}

void TDmReparaciones::AsignaBarcode(TLineaReparacion& l, const QString& barcode) const
{
    // Hands over the article code found for the barcode to AsignaArticulo, so a scanned line gets
    // its price and amount in the same way as one entered by code.
    taller::AsignaBarcode(articulos_, l, barcode, [this](TLineaReparacion& x, int codigo) { AsignaArticulo(x, codigo); });
}

void TDmReparaciones::CalculaImporteLinea(TLineaReparacion& l) const
{
    // Has to run again after a change of quantity or price; the totals add up the stored Importe
    // and do not recompute it.
    l.Importe = ImporteLineaReparacion(l.Cantidad, l.Precio, Decimales());
}

void TDmReparaciones::PostLinea(const TLineaReparacion& linea, int indice)
{
    // The line goes in before the totals are worked out, so an exception from CalculaTotales finds
    // it already in the list.
    taller::PonLinea(reparacion_.Lineas, linea, indice);
    CalculaTotales();
}

void TDmReparaciones::EliminaLinea(int indice)
{
    // The totals are recalculated only if QuitaLinea reports that it removed a line.
    if (taller::QuitaLinea(reparacion_.Lineas, indice)) CalculaTotales();
}

void TDmReparaciones::CalculaTotales()
{
    // Works on a copy and assigns it back whole, so an exception leaves reparacion_ with its
    // previous totals.
    TReparacion copia = reparacion_;
    CalculaTotalesReparacion(copia, Decimales());
    reparacion_ = copia;
}

void TDmReparaciones::escribe(db::Transaction& t)
{
    const TReparacion& r = reparacion_;
    // This one list builds the INSERT, the UPDATE and the comparison with the row as read. A
    // column added here also needs its bind below, under the same name.
    QStringList columnas = {QStringLiteral("PROPIETARIO"), QStringLiteral("CODVEHICULO"), QStringLiteral("FECHAENTRADA"),
                            QStringLiteral("FECHASALIDA"), QStringLiteral("DESCRIPCIONGENERAL"), QStringLiteral("TIPOREPARACION"),
                            QStringLiteral("CONDUCTOR"), QStringLiteral("VERTODOS"), QStringLiteral("TIPOTALLER"), QStringLiteral("CODIGOTALLER")};
    // Adds the twenty bracket columns, SUBTOTAL1 to SUBTOTAL4 and so on up to RE4. The plain
    // SUBTOTAL added afterwards is the document total.
    for (const char* c : {"SUBTOTAL", "BASE", "TIPOIVA", "IVA", "RE"})
        for (int n = 1; n <= 4; ++n) columnas << QString::fromLatin1(c) + QString::number(n);
    columnas << QStringLiteral("SUBTOTAL") << QStringLiteral("BASEIMPONIBLE") << QStringLiteral("RETOTAL") << QStringLiteral("IVATOTAL")
             << QStringLiteral("IRPFTOTAL") << QStringLiteral("TOTAL");
    QStringList asignaciones, parametros;
    for (const QString& c : columnas) {
        asignaciones << c + QStringLiteral(" = :") + c;
        parametros << QStringLiteral(":") + c;
    }
    // A repair another user saved since it was read is refused, not overwritten.
    if (!insertando_) {
        QVariantMap leidas;
        // Only the columns written here are compared. The invoice columns are not among them, so
        // an invoice stamped on the repair meanwhile does not make this save fail.
        for (const QString& c : columnas)
            if (filaLeida_.contains(c)) leidas.insert(c, filaLeida_.value(c));
        db::checkRowAsRead(t, QStringLiteral("REPARACIONES"),
                           {{QStringLiteral("EMPRESA"), empresa_}, {QStringLiteral("ANO"), claveAno_}, {QStringLiteral("CODIGO"), claveCodigo_}},
                           leidas);
    }
    // Discount, surcharge and withholding rates and the invoice stamp are kept as stored.
    db::Query q(t, insertando_
        ? QStringLiteral("INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO, %1) VALUES (:EMPRESA, :ANO, :CODIGO, %2)")
              .arg(columnas.join(QStringLiteral(", ")), parametros.join(QStringLiteral(", ")))
        : QStringLiteral("UPDATE REPARACIONES SET ANO = :ANO, CODIGO = :CODIGO, %1 WHERE EMPRESA = :EMPRESA AND ANO = :OLD_ANO "
                         "AND CODIGO = :OLD_CODIGO").arg(asignaciones.join(QStringLiteral(", "))));
    // In an update ANO and CODIGO are the new key, while OLD_ANO and OLD_CODIGO, bound further
    // down, find the row under the key it was read with.
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), r.Ano).bind(QStringLiteral("CODIGO"), r.Codigo);
    q.bind(QStringLiteral("PROPIETARIO"), entero(r.Propietario)).bind(QStringLiteral("CODVEHICULO"), entero(r.CodVehiculo));
    q.bind(QStringLiteral("FECHAENTRADA"), r.FechaEntrada.isValid() ? db::Value(r.FechaEntrada) : nulo());
    q.bind(QStringLiteral("FECHASALIDA"), r.FechaSalida.isValid() ? db::Value(r.FechaSalida) : nulo());
    q.bind(QStringLiteral("DESCRIPCIONGENERAL"), r.DescripcionGeneral.isEmpty() ? nulo() : db::Value(r.DescripcionGeneral));
    q.bind(QStringLiteral("TIPOREPARACION"), entero(r.TipoReparacion)).bind(QStringLiteral("CONDUCTOR"), entero(r.Conductor));
    q.bind(QStringLiteral("VERTODOS"), r.VerTodos ? 1 : 0).bind(QStringLiteral("TIPOTALLER"), texto(r.TipoTaller, 200));
    q.bind(QStringLiteral("CODIGOTALLER"), entero(r.CodigoTaller));
    for (int n = 1; n <= 4; ++n) {
        const TTramoReparacion& tr = r.Tramos[n - 1];
        q.bind(QStringLiteral("SUBTOTAL%1").arg(n), importe(tr.Usado, tr.Subtotal));
        q.bind(QStringLiteral("BASE%1").arg(n), importe(tr.Usado, tr.Base));
        // The rate is stored with two decimals, and so is TOTAL below. A company that does not
        // calculate with 2 decimals can have a total of 10.1234 in memory, which is stored as
        // 10.12; reparacion_ itself is not rounded.
        q.bind(QStringLiteral("TIPOIVA%1").arg(n), importe(tr.Usado, RedondeaImporte(2, tr.TipoIVA)));
        q.bind(QStringLiteral("IVA%1").arg(n), importe(tr.Usado, tr.IVA));
        q.bind(QStringLiteral("RE%1").arg(n), importe(tr.Usado, tr.RE));
    }
    q.bind(QStringLiteral("SUBTOTAL"), r.Subtotal).bind(QStringLiteral("BASEIMPONIBLE"), r.BaseImponible);
    q.bind(QStringLiteral("RETOTAL"), r.RETotal).bind(QStringLiteral("IVATOTAL"), r.IVATotal);
    q.bind(QStringLiteral("IRPFTOTAL"), r.IRPFTotal).bind(QStringLiteral("TOTAL"), RedondeaImporte(2, r.Total));
    if (!insertando_) q.bind(QStringLiteral("OLD_ANO"), claveAno_).bind(QStringLiteral("OLD_CODIGO"), claveCodigo_);
    q.execute();
    // An update that touches no row means that the key is gone. Throwing here, before the lines
    // are written, makes Guardar abandon the transaction, so no lines are left without their
    // repair.
    if (!insertando_ && q.rowsAffected() == 0)
        throw EVelmora(QStringLiteral("La reparación ya no existe: otro usuario la ha eliminado."));

    // The lines are written again whole under the repair's key as it is now.
    if (!insertando_) {
        db::Query d(t, QStringLiteral("DELETE FROM REPARACIONESLINEAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
        // Uses the key as read, under which the stored lines were loaded, while the insert below
        // uses the current year and number.
        d.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), claveAno_).bind(QStringLiteral("CODIGO"), claveCodigo_);
        d.execute();
    }
    db::Query w(t, QStringLiteral("INSERT INTO REPARACIONESLINEAS (EMPRESA, ANO, CODIGO, LINEA, BARCODE, ARTCODIGO, CONCEPTO, "
                                  "CANTIDAD, PRECIO, IMPORTE, TIPOIVA) VALUES (:EMPRESA, :ANO, :CODIGO, :LINEA, :BARCODE, "
                                  ":ARTCODIGO, :CONCEPTO, :CANTIDAD, :PRECIO, :IMPORTE, :TIPOIVA)"));
    for (const TLineaReparacion& l : r.Lineas) {
        w.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), r.Ano).bind(QStringLiteral("CODIGO"), r.Codigo);
        w.bind(QStringLiteral("LINEA"), l.Linea).bind(QStringLiteral("BARCODE"), texto(l.Barcode, 20));
        // The concept is cut to 250 characters but not turned into NULL when empty, because
        // Guardar has already refused blank concepts.
        w.bind(QStringLiteral("ARTCODIGO"), entero(l.ArtCodigo)).bind(QStringLiteral("CONCEPTO"), l.Concepto.left(250));
        w.bind(QStringLiteral("CANTIDAD"), l.Cantidad).bind(QStringLiteral("PRECIO"), l.Precio);
        w.bind(QStringLiteral("IMPORTE"), l.Importe).bind(QStringLiteral("TIPOIVA"), l.TipoIVA);
        w.execute();
    }
}

bool TDmReparaciones::Guardar()
{
    // Checked before a transaction is opened. A concept of spaces alone counts as empty, and a
    // repair without lines passes.
    for (const TLineaReparacion& l : reparacion_.Lineas)
        if (l.Concepto.trimmed().isEmpty()) {
            MensajeAviso(QStringLiteral("Es obligatorio indicar el concepto de todas las líneas."), true);
            return false;
        }
    try {
        db::TransactionOptions opciones;
        opciones.wait = false;   // a repair another user is saving is told, not waited for
        db::Transaction t(*conexion_, opciones);
        escribe(t);
        t.commit();
    } catch (const db::Error& e) {
        // The transaction lived inside the try block and is gone by now, so PonUltimoNumero can
        // query in one of its own. The method still returns false: the repair has its new number,
        // but the user has to save again.
        if (db::isDuplicateKey(e)) {
            MensajeAviso(QStringLiteral("El número de reparación para el año indicado ya existe.\r\nEl número será actualizado al último disponible."), true);
            // The unsaved lines are written with the repair's key, so they follow the new number.
            PonUltimoNumero();
            return false;
        }
        // A lock and a change by another user are expected between users, so they are told as
        // warnings; what remains is reported as an error.
        if (e.isLockConflict()) {
            MensajeAviso(QStringLiteral("La modificación de esta reparación está bloqueada por otro usuario."), true);
            return false;
        }
        if (db::isChangedByOtherUser(e)) {
            MensajeAviso(TextoErrorBaseDatos(e), true);
            return false;
        }
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return false;
    } catch (const EVelmora& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
        return false;
    }
    // Reached only after the commit. From here on the repair counts as stored under its current
    // key, so a second save updates it instead of inserting it again.
    insertando_ = false;
    claveAno_ = reparacion_.Ano;
    claveCodigo_ = reparacion_.Codigo;
    // Without this the next save would be compared with the values from before this one, and the
    // user's own change would look like another user's.
    leeFila();
    return true;
}

// The saved row becomes the row as read.
void TDmReparaciones::leeFila()
{
    db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT * FROM REPARACIONES WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), claveAno_).bind(QStringLiteral("CODIGO"), claveCodigo_);
    q.execute();
    filaLeida_ = q.next() ? db::rowAsRead(q) : QVariantMap();
    q.close();
    t.commit();
}

bool TDmReparaciones::Eliminar(int ano, int codigo)
{
    try {
        db::TransactionOptions opciones;
        opciones.wait = false;
        db::Transaction t(*conexion_, opciones);
        // The lines go first, so that at no moment are there lines whose repair has been deleted.
        // It works on the key it is given and leaves the repair held in memory alone; a key that
        // matches nothing also returns true.
        for (const QString& tabla : {QStringLiteral("REPARACIONESLINEAS"), QStringLiteral("REPARACIONES")}) {
            db::Query d(t, QStringLiteral("DELETE FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO").arg(tabla));
            d.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
            d.execute();
        }
        t.commit();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error eliminando la reparación:\r\n") +
                     (e.isLockConflict() ? QStringLiteral("La modificación de esta reparación está bloqueada por otro usuario.") : TextoErrorBaseDatos(e)));
        return false;
    }
    return true;
}

} // namespace logistics
