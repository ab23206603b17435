// Lines of the received invoice: defaults, the one-tax-type rule, brackets and totals, order,
// deletion with its sources; trips, groupages and refuellings put on the invoice.
#include "treasury/DModFacturasAjenas.h"

#include "base/Excepciones.h"
#include "base/UtilidadesImporteImpuestos.h"
#include "base/UtilidadesRedondeo.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "logistics/Articulos.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturaTotales.h"
#include "treasury/FacturasRecibidasReglas.h"

using namespace facturas;

namespace {

// Base for taking a percentage off a price with Currency::mulDiv: 80 with a discount of 25 gives
// 80 * (100 - 25) / 100 = 60.
const Currency kCien = Currency::fromInt(100);

} // namespace

// ---------------------------------------------------------------- lines

void TDMFacturasAjenas::lineaNueva(db::RecordSet& l)
{
    for (const QString& c : {kEmpresa, kAno, kSerie, kNumero}) l.setValue(c, factura_.value(c));
    // Code and order start out equal but part ways later: ReordenaLineas rewrites ORDEN, while
    // CODIGOLINEA stays the line's identity, by which EliminaLinea finds rows again. CodigoLinea
    // goes up at once, so a line that is cancelled leaves a gap instead of handing its code to the
    // next one.
    l.setValue(QStringLiteral("CODIGOLINEA"), CodigoLinea);
    l.setValue(QStringLiteral("ORDEN"), CodigoLinea);
    l.setValue(QStringLiteral("UNIDADES"), 1);
    ++CodigoLinea;
    // Tax defaults are for real invoices; an expense without invoice gets no tax type or rate
    // here. Type and rate fall back to the company's independently, so an issuer with a type but
    // no rate keeps its type and takes the company's rate.
    if (factura_.asInt(QStringLiteral("GASTOSINFACTURA")) == 0) {
        const QList<QVariantMap> e = filas(QStringLiteral("SELECT TIPOIMPUESTO, TIPOIVA FROM ACREPROVTRANS WHERE EMPRESA = :E "
                                                          "AND TIPOPROVEEDOR = :T AND ACREPROVCODIGO = :C"),
                                           {{"E", sesion_->EmpresaCodigo()}, {"T", factura_.value(QStringLiteral("TIPOPROVEEDOR"))},
                                            {"C", factura_.value(QStringLiteral("ACREPROVCODIGO"))}});
        const QVariant tipo = e.isEmpty() ? QVariant() : e.first().value(QStringLiteral("TIPOIMPUESTO"));
        const QVariant iva = e.isEmpty() ? QVariant() : e.first().value(QStringLiteral("TIPOIVA"));
        l.setValue(QStringLiteral("TIPOIMPUESTO"), nulo(tipo) ? QVariant(Empresa().TipoImpuesto) : tipo);
        l.setValue(QStringLiteral("TIPOIVA"), dinero(nulo(iva) ? Empresa().TipoIVA : ImporteDe(iva)));
    }
    for (const char* c : {"SUPLIDO", "GASTOVEHICULOS", "GASTOCOMUNRUTAS"}) l.setValue(QString::fromLatin1(c), 0);
    l.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
    l.setValue(QStringLiteral("DEDUCIBLE"), 1);
    // Copied from the header when it has a value; an empty header field leaves whatever the line
    // already holds.
    if (!factura_.isNull(QStringLiteral("TIPOGASTO"))) l.setValue(QStringLiteral("TIPOGASTO"), factura_.value(QStringLiteral("TIPOGASTO")));
    if (!factura_.isNull(QStringLiteral("CUENTACONTABLE")))
        l.setValue(QStringLiteral("CUENTACONTABLE"), factura_.value(QStringLiteral("CUENTACONTABLE")));
}

// Keeps the invoice to one tax type by comparing the line with the first bracket, as
// RecalculaImpuestos last wrote it. With type 1 in that bracket and two lines, posting one of type
// 2 is refused. A sole line may change type, since the recalculation after its post rebuilds the
// bracket. Different rates of the same type pass.
void TDMFacturasAjenas::antesDePostLinea(db::RecordSet& l)
{
    const int tipo1 = int(factura_.asInt(QStringLiteral("TIPOIMPUESTO1")));
    if (tipo1 >= 1 && l.asInt(QStringLiteral("TIPOIMPUESTO")) != tipo1 && l.rowCount() > 1) {
        MensajeAviso(QStringLiteral("No se permite más de un tipo de impuesto por factura."));
        // The exception is what stops the post; the message alone would let the line through.
        throw db::Refused();
    }
}

// Carries a posted line into the header. The totals come first, because the signal promises its
// listeners brackets and totals that are already up to date. While CambiandoNumero is up, or when
// the header is not being edited, the post must not touch the totals.
void TDMFacturasAjenas::despuesDePostLinea(db::RecordSet& l)
{
    if (!lineas_.isOpen() || !editando(factura_) || CambiandoNumero) return;
    RecalculaImpuestos();
    actualizaPrecioCoste(l);
    emit GuardaFacturaRecibidaLineas();
}

// The article's purchase price may follow the price paid.
void TDMFacturasAjenas::actualizaPrecioCoste(db::RecordSet& l)
{
    if (l.isNull(QStringLiteral("ARTCODIGO"))) return;
    const std::optional<logistics::TDatosArticulo> a = logistics::LeeArticulo(sesion_->Conexion(), sesion_->EmpresaCodigo(), int(l.asInt(QStringLiteral("ARTCODIGO"))));
    const Currency precio = ImporteDe(l.value(QStringLiteral("PRECIO")));
    // An unknown article or an unchanged price ends here, so posting the same line again does not
    // repeat the question once the stored cost matches.
    if (!a || a->PrecioCoste == precio) return;
    if (!MensajePregunta(QStringLiteral("El precio anterior era de ") + TextoValorPlantilla(dinero(a->PrecioCoste)) + QStringLiteral(" €\r\n")
                             + QStringLiteral("¿Desea actualizar en precio en artículos con ") + TextoValorPlantilla(dinero(precio))
                             + QStringLiteral("€?"), 2, true))
        return;
    // Runs in transaccion() instead of a transaction of its own, so the new cost price is kept or
    // undone together with the other work done there.
    db::Query q(transaccion(), QStringLiteral("UPDATE ARTICULOS SET PRECIOCOSTE = :P WHERE EMPRESA = :E AND CODIGO = :C"));
    q.bind(QStringLiteral("P"), precio).bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("C"), a->Codigo);
    q.execute();
    q.close();
}

// Turns a changed reference, barcode or article code into a filled line. The first two just
// resolve to ARTCODIGO and return; concept, price and reference are filled in the last part, which
// works from ARTCODIGO. Every lookup that fails empties ARTCODIGO, and the concept and price
// already on the line stay as they were.
void TDMFacturasAjenas::articuloCambiado(const QString& campo)
{
    // The reference the article rule writes back does not look the article up again.
    if (CambiandoArticulo && campo != QLatin1String("ARTCODIGO")) return;
    db::RecordSet& l = lineas_;
    const QString codigoArticulo = QStringLiteral("ARTCODIGO");
    const int empresa = sesion_->EmpresaCodigo();
    if (campo == QLatin1String("REFERENCIA")) {
        const QString referencia = l.asString(campo);
        QVariant codigo;
        if (!referencia.isEmpty()) {
            // Two rows are enough to tell a unique reference from a shared one. If articles 7 and
            // 12 both carry the reference, the size is 2, codigo stays null and the line is left
            // without article instead of getting an arbitrary one.
            const QList<QVariantMap> f = filas(QStringLiteral("SELECT FIRST 2 CODIGO FROM ARTICULOS WHERE EMPRESA = :E AND REFERENCIA = :R"),
                                               {{"E", empresa}, {"R", referencia}});
            if (f.size() == 1) codigo = f.first().value(QStringLiteral("CODIGO"));
        }
        // A null codigo is written as well, so a blank, unknown or shared reference removes the
        // article chosen earlier.
        l.setValue(codigoArticulo, codigo);
        return;
    }
    if (campo == QLatin1String("BARCODE")) {
        const QString barras = l.asString(campo);
        if (barras.isEmpty()) {
            l.clear(codigoArticulo);
            return;
        }
        if (const std::optional<logistics::TDatosArticulo> a = logistics::LeeArticuloPorCodigoBarras(sesion_->Conexion(), empresa, barras)) {
            l.setValue(codigoArticulo, a->Codigo);
            return;
        }
        // Emptied before the warning, so the line no longer points to the former article while the
        // message is shown.
        l.clear(codigoArticulo);
        MensajeAviso(QStringLiteral("No existe el artículo con barcode ") + barras + QStringLiteral("\r\n")
                     + QStringLiteral("El sistema le dejará continuar y no realizará ningún cambio."));
        return;
    }
    // Without an article there is nothing to copy, and this is also where the clearing done by the
    // failed lookups ends: a concept or price typed by hand survives.
    if (l.isNull(codigoArticulo)) return;
    const int codigo = int(l.asInt(codigoArticulo));
    const std::optional<logistics::TDatosArticulo> a = logistics::LeeArticulo(sesion_->Conexion(), empresa, codigo);
    if (!a) {
        l.clear(codigoArticulo);
        MensajeAviso(QStringLiteral("No existe el artículo con código interno ") + QString::number(codigo) + QStringLiteral("\r\n")
                     + QStringLiteral("El sistema le dejará continuar y no realizará ningún cambio."));
        return;
    }
    // Writing REFERENCIA below counts as a change of that field. Without the flag the reference
    // would be looked up again, and one shared by two articles would clear the article just chosen
    // by its code.
    Bandera b(CambiandoArticulo);
    l.setValue(QStringLiteral("CONCEPTO"), a->Descripcion);
    l.setValue(QStringLiteral("PRECIO"), dinero(a->PrecioCoste));
    if (a->Referencia != l.asString(QStringLiteral("REFERENCIA"))) l.setValue(QStringLiteral("REFERENCIA"), a->Referencia);
}

void TDMFacturasAjenas::NuevaLinea()
{
    lineas_.append();
}

QList<int> TDMFacturasAjenas::tiposImpuesto()
{
    // A separate flag marks the list as read, so an empty table is not queried again on every
    // recalculation. Later calls return the cached codes, which RecalculaImpuestos needs after
    // each posted line.
    if (!tiposLeidos_) {
        for (const QVariantMap& f : filas(QStringLiteral("SELECT CODIGO FROM TIPOIMPUESTO ORDER BY CODIGO"), {}))
            tipos_ << f.value(QStringLiteral("CODIGO")).toInt();
        tiposLeidos_ = true;
    }
    return tipos_;
}

// Rebuilds the header's brackets and totals from all the lines in memory, not by adding
// differences, so it can be called after any change and gives the same result when repeated. It
// writes to the header and therefore does nothing unless the header is in edit; lowering
// RecalculoActivo suspends it.
void TDMFacturasAjenas::RecalculaImpuestos()
{
    if (!RecalculoActivo || !factura_.isOpen() || factura_.isEmpty() || !editando(factura_)) return;
    QList<TLineaRecibida> ls;
    if (lineas_.isOpen()) {
        // Column positions are looked up once, and the rows are read by index, which leaves the
        // current line where the user has it.
        const int cImporte = lineas_.fieldIndex(QStringLiteral("IMPORTE"));
        const int cTipo = lineas_.fieldIndex(QStringLiteral("TIPOIMPUESTO"));
        const int cIva = lineas_.fieldIndex(QStringLiteral("TIPOIVA"));
        const int cSuplido = lineas_.fieldIndex(QStringLiteral("SUPLIDO"));
        const int cDeducible = lineas_.fieldIndex(QStringLiteral("DEDUCIBLE"));
        for (int i = 0; i < lineas_.rowCount(); ++i)
            ls << TLineaRecibida{ImporteDe(lineas_.valueAt(i, cImporte)), lineas_.valueAt(i, cTipo).toInt(),
                                 ImporteDe(lineas_.valueAt(i, cIva)), lineas_.valueAt(i, cSuplido).toInt() == 1,
                                 lineas_.valueAt(i, cDeducible).toInt() == 1};
    }
    const TAjustesEmpresa& e = Empresa();
    TCabeceraRecibida c;
    c.descuento = factura_.asCurrency(QStringLiteral("DESCUENTO"));
    c.re = factura_.asCurrency(QStringLiteral("RE"));
    c.retencion = factura_.asCurrency(QStringLiteral("RETENCION"));
    c.retencionImpuestosIncluidos = factura_.asInt(QStringLiteral("RETENCIONIMPUESTOSINCLUIDOS")) == 1;
    c.inversionSujetoPasivo = factura_.asInt(QStringLiteral("INVERSIONSUJETOPASIVO")) != 0;
    // The number of decimals for the brackets depends on the company: the displayed ones when
    // bases are to be rounded, otherwise the finer setting for intermediate calculations.
    c.decimalesTramos = e.EmpresaDecimalesBasesRedondear ? e.DecMostrar : e.DecCalculosIntermedios;
    const TTotalesRecibida t = CalculaTotalesRecibida(ls, c, tiposImpuesto());

    // Both values must be read before the new total is written further down. The null check is
    // kept apart from the amount so that a first total of 0 still counts as a change.
    const bool habiaTotal = !factura_.isNull(QStringLiteral("TOTAL"));
    const Currency antes = factura_.asCurrency(QStringLiteral("TOTAL"));
    // All four column groups are written each time, with nulls for brackets not in use. If one
    // calculation filled two brackets and the next fills one, the second group is emptied instead
    // of keeping old amounts.
    for (int n = 1; n <= 4; ++n) {
        const auto& tr = t.tramos[n - 1];
        auto pon = [&](const char* campo, const QVariant& v) { factura_.setValue(QString::fromLatin1(campo) + QString::number(n), v); };
        pon("SUBTOTAL", tr ? dinero(tr->subtotal) : QVariant());
        pon("BASE", tr ? dinero(tr->base) : QVariant());
        pon("RE", tr ? dinero(tr->re) : QVariant());
        pon("TIPOIVA", tr ? dinero(tr->tipoIva) : QVariant());
        pon("TIPOIMPUESTO", tr ? QVariant(tr->tipoImpuesto) : QVariant());
        pon("IVA", tr ? dinero(tr->iva) : QVariant());
    }
    // The map key completes the column name: the amount under key 2 goes to TOTALIMPUESTO2.
    for (auto it = t.totalImpuesto.begin(); it != t.totalImpuesto.end(); ++it)
        factura_.setValue(QStringLiteral("TOTALIMPUESTO%1").arg(it.key()), dinero(it.value()));
    factura_.setValue(QStringLiteral("TOTALSUPLIDO"), dinero(t.totalSuplido));
    factura_.setValue(QStringLiteral("TOTALDEDUCIBLE"), dinero(t.totalDeducible));
    // No value is stored as null, which stays distinct from a deductible amount of 0.
    factura_.setValue(QStringLiteral("SIICUOTADEDUCIBLE"), t.siiCuotaDeducible ? dinero(*t.siiCuotaDeducible) : QVariant());
    factura_.setValue(QStringLiteral("SUBTOTAL"), dinero(t.subtotal));
    factura_.setValue(QStringLiteral("BASEIMPONIBLE"), dinero(t.baseImponible));
    factura_.setValue(QStringLiteral("RETOTAL"), dinero(t.reTotal));
    factura_.setValue(QStringLiteral("IVATOTAL"), dinero(t.ivaTotal));
    factura_.setValue(QStringLiteral("RETENCIONTOTAL"), dinero(t.retencionTotal));
    factura_.setValue(QStringLiteral("TOTAL"), dinero(t.total));
    // Due items follow the total, not every edit: changing a line's concept leaves them alone.
    // They are brought up to date when the total was null, when it differs from the former one, or
    // when there are no due items yet.
    if (!habiaTotal || t.total != antes || vencimientos_.isEmpty()) SincronizaVencimientos(false);
}

void TDMFacturasAjenas::RecalculaTotales()
{
    RecalculaImpuestos();
}

void TDMFacturasAjenas::ReordenaLineas(int origen, int destino)
{
    if (origen == destino || destino <= 0) return;
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.post();
    const QString orden = QStringLiteral("ORDEN");
    // Finds the row by its present ORDEN, so two rows must not share a number at any step; that is
    // why each shift goes into the place just vacated. A number that no line has is passed over.
    auto pon = [&](int de, int a) {
        if (!lineas_.locate({{orden, de}})) return;
        lineas_.edit();
        lineas_.setValue(orden, a);
        lineas_.post();
    };
    pon(origen, -1);
    if (origen > destino)
        for (int i = origen; i >= destino + 1; --i) pon(i - 1, i);
    else
        for (int i = origen; i <= destino - 1; ++i) pon(i + 1, i);
    pon(-1, destino);
}

// Deletes the current line and, if it came from a source document, keeps the lists of inserted and
// removed sources in step. Other lines of the same source can go with it. EliminandoLinea blocks a
// second call while the first is still running.
void TDMFacturasAjenas::EliminaLinea()
{
    if (lineas_.isEmpty() || EliminandoLinea) return;
    Bandera b(EliminandoLinea);
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.cancel();
    // Cancelling a line that was not yet posted can leave the set without rows, so emptiness is
    // checked again.
    if (lineas_.isEmpty()) return;
    const int albNumero = int(lineas_.asInt(QStringLiteral("ALBNUMERO")));
    if (albNumero != 0) {
        const int tipo = int(lineas_.asInt(QStringLiteral("ALBTIPO")));
        const QVariant albAno = lineas_.value(QStringLiteral("ALBANO"));
        const QString albSerie = lineas_.asString(QStringLiteral("ALBSERIE"));
        const QString origen = TipoStr(tipo).toLower() + QLatin1Char(' ') + albAno.toString() + QLatin1Char('/') + albSerie
            + QLatin1Char('/') + QString::number(albNumero);
        const QList<int> viaje{1, 3, 6, 7};
        auto mismaClase = [&](int otro) { return otro == tipo || (viaje.contains(tipo) && viaje.contains(otro)); };
        const QVariant codigo = lineas_.value(QStringLiteral("CODIGOLINEA"));
        // Collects line codes, not row indexes, because each removal shifts the rows after it.
        QList<QVariant> hermanas;
        for (int i = 0; i < lineas_.rowCount(); ++i) {
            auto v = [&](const char* c) { return lineas_.valueAt(i, lineas_.fieldIndex(QString::fromLatin1(c))); };
            if (v("CODIGOLINEA") == codigo) continue;
            if (mismaClase(v("ALBTIPO").toInt()) && v("ALBANO").toInt() == albAno.toInt() && v("ALBSERIE").toString() == albSerie
                && v("ALBNUMERO").toInt() == albNumero)
                hermanas << v("CODIGOLINEA");
        }
        // When the whole invoice is being deleted every line goes anyway, so the question is
        // skipped.
        if (!hermanas.isEmpty() && !EliminandoFactura
            && MensajePregunta(QStringLiteral("Existen más líneas que hacen referencia al ") + origen
                                   + QStringLiteral(". ¿Desea eliminarlas también?"), 1, true)) {
            for (const QVariant& h : hermanas)
                if (lineas_.locate({{QStringLiteral("CODIGOLINEA"), h}})) lineas_.remove();
        }
        // Removing the related lines moves the current row. Without going back to the saved code,
        // the final remove() would hit another line.
        lineas_.locate({{QStringLiteral("CODIGOLINEA"), codigo}});
        if (tipo == 5) {
            const TIdRepostaje id{albNumero};
            // The last entry fills the hole and the tail is dropped, so the order of this list
            // means nothing. FacturarRepostajes does the reverse when a refuelling is put back.
            const qsizetype i = RepostajesInsertados.indexOf(id);
            if (i >= 0) {
                RepostajesInsertados[i] = RepostajesInsertados.last();
                RepostajesInsertados.removeLast();
            }
            RepostajesEliminados.append(id);
        }
        for (qsizetype i = ViajesInsertados.size() - 1; i >= 0; --i)
            if (ViajesInsertados[i].Numero == albNumero && ViajesInsertados[i].Ano == albAno.toString()) ViajesInsertados.removeAt(i);
        TFALineaSeleccionada eliminado;
        eliminado.Ano = albAno.toString();
        eliminado.Numero = albNumero;
        ViajesEliminados.append(eliminado);
    }
    // A goods-in note is freed by the lines' trigger when the invoice is saved.
    lineas_.remove();
    // Totals are otherwise recalculated after a line is posted, and a deletion posts none, so it
    // is done here. During the deletion of the whole invoice the totals no longer matter.
    if (editando(factura_) && !EliminandoFactura) RecalculaImpuestos();
}

// ---------------------------------------------------------------- trips and groupages

QString TDMFacturasAjenas::expande(const QString& plantilla, const QString& defecto, const QMap<QString, QVariantMap>& tablas)
{
    // A blank company template means the built-in one. An error in the template is shown as a
    // warning and does not stop the run: the line gets whatever text came back.
    const TConceptoExpandido r = ExpandeConcepto(plantilla.isEmpty() ? defecto : plantilla, tablas);
    if (!r.error.isEmpty())
        MensajeAviso(QStringLiteral("Ha ocurrido un error calculando el concepto. Revise la configuración de la empresa: \r\n") + r.error);
    return r.texto;
}

// Text of a surcharge line. An increment type that is not defined gives an empty text; with the
// percentage flag at 1 the rate and "% " are put in front of the configured wording.
QString TDMFacturasAjenas::TextoIncremento(int tipo, Currency porcentaje)
{
    const QList<QVariantMap> f = filas(QStringLiteral("SELECT TEXTOALFACTURAR, ANADIRPORCENTAJEADESCRIPCION FROM TIPOINCREMENTODESCUENTO "
                                                      "WHERE EMPRESA = :E AND CODIGO = :C"),
                                       {{"E", sesion_->EmpresaCodigo()}, {"C", tipo}});
    if (f.isEmpty()) return {};
    QString texto = f.first().value(QStringLiteral("TEXTOALFACTURAR")).toString();
    if (f.first().value(QStringLiteral("ANADIRPORCENTAJEADESCRIPCION")).toInt() == 1)
        texto = TextoValorPlantilla(dinero(porcentaje)) + QStringLiteral("% ") + texto;
    return texto;
}

// Folds one source's loading and delivery dates into the running dates. Say a first trip loads on
// 3 May and delivers on 5 May, and a second has just a delivery on 1 May. Starting from empty
// dates, modes 2 and 3 end with operation date 5 May and mode 4 with 1 May; the service date is 5
// May in every mode. Other modes leave the operation date untouched.
void TDMFacturasAjenas::fechasOrigen(const QDate& carga, const QDate& entrega, QDate& operacion, QDate& servicio)
{
    // An invalid QDate sorts before every valid one, so std::max ignores a missing date by itself.
    // The minimum would pick the missing one, hence the validity checks for the earliest date and
    // for mode 4.
    const QDate tarde = std::max(carga, entrega);
    const QDate temprano = carga.isValid() && (!entrega.isValid() || carga < entrega) ? carga : entrega;
    const int modo = Empresa().EmpresaFacturaFechaOperacion;
    if (modo == 2 || modo == 3) operacion = std::max(operacion, tarde);
    if (modo == 4 && temprano.isValid()) operacion = operacion.isValid() ? std::min(operacion, temprano) : temprano;
    servicio = std::max(servicio, tarde);
}

void TDMFacturasAjenas::FacturarViajesYGrupajes(const TFALineasSeleccionadas& viajesGrupajes, bool detallado, bool incrementoLinea,
                                               const QVariant& delegacion)
{
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.post();
    // The series is chosen while the invoice has no lines; once it has some, adding more sources
    // does not change it. It is written only if different, as it is part of the invoice's key.
    if (lineas_.isEmpty()) {
        const QString serie = SerieNuevaFactura(delegacion);
        if (serie != factura_.asString(kSerie)) factura_.setValue(kSerie, serie);
    }
    // Starting from the header's dates lets a second run add to the result of the first.
    QDate operacion = comoFecha(factura_.value(QStringLiteral("FECHAOPERACION")));
    QDate servicio = comoFecha(factura_.value(QStringLiteral("FECHASERVICIO")));
    // In mode 1 the operation date is the invoice date; fechasOrigen does not alter it in that
    // mode, so it holds for the whole run.
    if (Empresa().EmpresaFacturaFechaOperacion == 1) operacion = comoFecha(factura_.value(QStringLiteral("FECHA")));
    for (const TFALineaSeleccionada& s : viajesGrupajes) {
        if (s.Tipo == 1 || s.Tipo == 3) facturarViaje(s, detallado, incrementoLinea, operacion, servicio);
        else if (s.Tipo == 2) facturarGrupaje(s, operacion, servicio);
        for (qsizetype i = ViajesEliminados.size() - 1; i >= 0; --i)
            if (ViajesEliminados[i].Numero == s.Numero && ViajesEliminados[i].Ano == s.Ano && ViajesEliminados[i].Tipo == s.Tipo)
                ViajesEliminados.removeAt(i);
        TFALineaSeleccionada insertado;
        insertado.Tipo = s.Tipo;
        insertado.Ano = s.Ano;
        insertado.Numero = s.Numero;
        ViajesInsertados.append(insertado);
        // Written after each source instead of after the loop, so the dates already match the
        // added lines if a later source throws. An invalid date is not written and thus cannot
        // erase the header's.
        if (operacion.isValid()) factura_.setValue(QStringLiteral("FECHAOPERACION"), operacion);
        if (servicio.isValid()) factura_.setValue(QStringLiteral("FECHASERVICIO"), servicio);
    }
}

// Puts one trip on the invoice, either line by line or as a single amount. A trip that does not
// exist, or has no line without a received invoice, adds nothing. The simple mode charges the
// whole trip, so it demands that none of its lines is invoiced yet.
void TDMFacturasAjenas::facturarViaje(const TFALineaSeleccionada& s, bool detallado, bool incrementoLinea, QDate& operacion, QDate& servicio)
{
    const QVariantMap clave{{"E", sesion_->EmpresaCodigo()}, {"A", s.Ano.toInt()}, {"C", s.Numero}};
    const QList<QVariantMap> v = filas(QStringLiteral(
        "SELECT V.*, (SELECT COUNT(*) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) "
        "AS LINEASVIAJE, (SELECT COUNT(*) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO "
        "AND L.CODVIAJE = V.CODIGO AND COALESCE(L.FACRECNUMERO, 0) < 1) AS LINEASNOFACTURADAS, 1 AS TIPO "
        "FROM VIAJES V WHERE V.EMPRESA = :E AND V.ANO = :A AND V.CODIGO = :C"), clave);
    if (v.isEmpty()) return;
    const QVariantMap& viaje = v.first();
    if (viaje.value(QStringLiteral("LINEASNOFACTURADAS")).toInt() > 0 && ProgresoViaje)
        ProgresoViaje(QStringLiteral("Facturando viaje %1/%2").arg(s.Ano).arg(s.Numero));
    if (viaje.value(QStringLiteral("LINEASNOFACTURADAS")).toInt() == 0) return;
    QVariantMap cl = clave;
    // Null stands for all the lines of the trip. The CAST in the query gives the parameter a type,
    // which the IS NULL test alone would not provide.
    cl.insert(QStringLiteral("L"), s.Linea > 0 ? QVariant(s.Linea) : QVariant());
    const QList<QVariantMap> lineas = filas(QStringLiteral("SELECT L.*, 1 AS TIPO FROM VIAJESLINEAS L WHERE L.EMPRESA = :E AND L.ANO = :A "
                                                           "AND L.CODVIAJE = :C AND (CAST(:L AS INTEGER) IS NULL OR L.NUMEROLINEA = :L) "
                                                           "ORDER BY L.NUMEROLINEA"), cl);
    // A trip with TRANSPORTISTASVARIOS at 1 goes line by line even when the user asked for the
    // simple mode.
    if (detallado || viaje.value(QStringLiteral("TRANSPORTISTASVARIOS")).toInt() == 1) {
        facturarLineasViaje(viaje, lineas, operacion, servicio);
        return;
    }
    // With 5 lines of which 3 are open, the single amount would charge the 2 invoiced ones again,
    // so the trip is turned down with a warning and the run goes on with the next source.
    if (viaje.value(QStringLiteral("LINEASVIAJE")).toInt() != viaje.value(QStringLiteral("LINEASNOFACTURADAS")).toInt()) {
        MensajeAviso(QStringLiteral("El transporte ") + s.Ano + QLatin1Char('/') + QStringLiteral("%1").arg(s.Numero, 5, 10, QLatin1Char('0'))
                     + QStringLiteral(" se ha facturando parcialmente. No se puede facturar en modo simple si tiene líneas ya facturadas."));
        return;
    }
    const TAjustesEmpresa& e = Empresa();
    const Currency inc1 = ImporteDe(viaje.value(QStringLiteral("INCREMENTOESPECIAL1TOTALTRANS")));
    const Currency inc2 = ImporteDe(viaje.value(QStringLiteral("INCREMENTOESPECIAL2TOTALTRANS")));
    // With a base of 500 and increments of 20 and 10, the result is one line of 530, or, with
    // incrementoLinea, lines of 500, 20 and 10.
    Currency precio = ImporteDe(viaje.value(QStringLiteral("BASETRANSPORTISTA")));
    if (!incrementoLinea) precio += inc1 + inc2;
    lineas_.append();
    lineas_.setValue(QStringLiteral("CONCEPTO"), expande(e.EmpresaExpresionFacRecViajes, kPlantillaViajeSimple, {{QStringLiteral("TRANSPORTE"), viaje}}));
    lineas_.setValue(QStringLiteral("UNIDADES"), 1);
    lineas_.setValue(QStringLiteral("PRECIO"), dinero(precio));
    lineas_.setValue(QStringLiteral("ALBTIPO"), 1);
    lineas_.setValue(QStringLiteral("ALBANO"), viaje.value(kAno));
    lineas_.setValue(QStringLiteral("ALBNUMERO"), viaje.value(QStringLiteral("CODIGO")));
    lineas_.post();
    if (incrementoLinea)
        for (int k = 1; k <= 2; ++k) {
            const Currency porcentaje = ImporteDe(viaje.value(QStringLiteral("INCREMENTOESPECIAL%1PORCENTAJETR").arg(k)));
            const Currency importe = k == 1 ? inc1 : inc2;
            // No surcharge line without a percentage or for an amount of zero or less.
            if (porcentaje.isZero() || importe <= Currency()) continue;
            lineas_.append();
            lineas_.setValue(QStringLiteral("CONCEPTO"),
                             TextoIncremento(viaje.value(QStringLiteral("INCREMENTOESPECIAL%1TIPO").arg(k)).toInt(), porcentaje));
            lineas_.setValue(QStringLiteral("PRECIO"), dinero(importe));
            lineas_.setValue(QStringLiteral("ALBTIPO"), k == 1 ? 6 : 7);
            lineas_.setValue(QStringLiteral("ALBANO"), viaje.value(kAno));
            lineas_.setValue(QStringLiteral("ALBNUMERO"), viaje.value(QStringLiteral("CODIGO")));
            lineas_.setValue(QStringLiteral("UNIDADES"), 1);
            lineas_.post();
        }
    fechasOrigen(comoFecha(viaje.value(QStringLiteral("FECHAESTIMADACARGA"))), comoFecha(viaje.value(QStringLiteral("FECHAESTIMADAENTREGA"))),
                 operacion, servicio);
}

// Adds one invoice line per open trip line. The company setting
// EmpresaFacturarIncrementosEspeciales decides where the increments go: 1 builds them into each
// line's price, 2 gathers them and adds separate lines at the end.
void TDMFacturasAjenas::facturarLineasViaje(const QVariantMap& viaje, const QList<QVariantMap>& lineas, QDate& operacion, QDate& servicio)
{
    const TAjustesEmpresa& e = Empresa();
    TImporteImpuestos acumulados[2];
    InicializaImpuestos(acumulados[0]);
    InicializaImpuestos(acumulados[1]);
    const Currency descuentoViaje = ImporteDe(viaje.value(QStringLiteral("DESCUENTO")));
    for (const QVariantMap& vl : lineas) {
        // The query brings invoiced lines too, so they are left out here; otherwise they would be
        // charged twice.
        if (vl.value(QStringLiteral("FACRECNUMERO")).toInt() >= 1) continue;
        auto importe = [&](const char* c) { return ImporteDe(vl.value(QString::fromLatin1(c))); };
        lineas_.append();
        // These are the defaults the new line has just received, so the increments are gathered
        // under the same tax type and rate as the line they belong to.
        const int tipoImpuesto = int(lineas_.asInt(QStringLiteral("TIPOIMPUESTO")));
        const Currency tipoIva = lineas_.asCurrency(QStringLiteral("TIPOIVA"));
        AcumulaImpuesto(acumulados[0], tipoImpuesto, tipoIva, importe("TOTALINCREMENTOCOMBUSTRANSPOR"));
        AcumulaImpuesto(acumulados[1], tipoImpuesto, tipoIva, importe("TOTALINCREMENTOTRANSPOR"));
        lineas_.setValue(QStringLiteral("CONCEPTO"), expande(e.EmpresaExpresionFacRecViajesDetallada, kPlantillaViajeDetallada,
                                                             {{QStringLiteral("TRANSPORTE"), viaje}, {QStringLiteral("TRANSPORTELINEA"), vl}}));
        // A price per unit is multiplied by the carrier's quantity; otherwise the price already
        // covers the whole line and counts as one unit.
        const Currency unidades = vl.value(QStringLiteral("PRECIOUNITARIO")).toInt() != 0 ? importe("CANTIDADTRANSPORTISTA") : Currency::fromInt(1);
        lineas_.setValue(QStringLiteral("UNIDADES"), dinero(unidades));
        const Currency precioTrans = importe("PRECIOTRANSPORTISTA");
        Currency precio, descuento;
        // The invoice line has room for one discount. When the trip has its own, the line's
        // discount is worked into the price: 100 with a line discount of 10 and a trip discount of
        // 5 becomes price 90 with discount 5. Without a trip discount it stays price 100 with
        // discount 10.
        if (!descuentoViaje.isZero()) {
            precio = Currency::mulDiv(precioTrans, kCien - importe("DESCUENTO"), kCien);
            descuento = descuentoViaje;
        } else {
            precio = precioTrans;
            descuento = importe("DESCUENTO");
        }
        if (e.EmpresaUSARDESCUENTOGENERALENLALINEA == 1) {
            precio = Currency::mulDiv(precioTrans, kCien - descuento, kCien);
            descuento = Currency();
        }
        // The increments are amounts for the whole line, so they are divided by the units before
        // joining the price: 30 over 10 units adds 3 to each. With zero units there is nothing to
        // divide by and the step is skipped.
        if (e.EmpresaFacturarIncrementosEspeciales == 1 && !unidades.isZero()) {
            if (vl.value(QStringLiteral("APLICARINCREMENTOESPECIALTRANS1")).toInt() == 1)
                precio += Currency::mulDiv(importe("TOTALINCREMENTOCOMBUSTRANSPOR"), Currency::fromInt(1), unidades);
            if (vl.value(QStringLiteral("APLICARINCREMENTOESPECIALTRANS2")).toInt() == 1)
                precio += Currency::mulDiv(importe("TOTALINCREMENTOTRANSPOR"), Currency::fromInt(1), unidades);
        }
        lineas_.setValue(QStringLiteral("PRECIO"), dinero(precio));
        lineas_.setValue(QStringLiteral("DESCUENTO"), dinero(descuento));
        lineas_.setValue(QStringLiteral("TIPOUNIDADES"), vl.value(QStringLiteral("TIPOUNIDADES")));
        lineas_.setValue(QStringLiteral("ALBTIPO"), 1);
        lineas_.setValue(QStringLiteral("ALBANO"), vl.value(kAno));
        lineas_.setValue(QStringLiteral("ALBNUMERO"), vl.value(QStringLiteral("CODVIAJE")));
        // Ties the invoice line to one particular trip line; the simple mode leaves this empty
        // because its line stands for the whole trip.
        lineas_.setValue(QStringLiteral("ALBNUMEROLINEA"), vl.value(QStringLiteral("NUMEROLINEA")));
        fechasOrigen(comoFecha(viaje.value(QStringLiteral("FECHAESTIMADACARGA"))), comoFecha(viaje.value(QStringLiteral("FECHAESTIMADAENTREGA"))),
                     operacion, servicio);
        lineas_.post();
    }
    if (e.EmpresaFacturarIncrementosEspeciales != 2) return;
    for (int k = 1; k <= 2; ++k) {
        const Currency porcentaje = ImporteDe(viaje.value(QStringLiteral("INCREMENTOESPECIAL%1PORCENTAJETR").arg(k)));
        if (porcentaje.isZero()) continue;
        // One surcharge line per tax type and rate gathered above, so each amount is taxed like
        // the lines it came from. Slots are numbered from 1, and unused ones or those with a zero
        // base give no line.
        for (int n = 1; n <= 4; ++n) {
            const TImporteImpuesto& h = acumulados[k - 1][n];
            if (h.libre() || h.Base.isZero()) continue;
            lineas_.append();
            lineas_.setValue(QStringLiteral("CONCEPTO"), TextoIncremento(viaje.value(QStringLiteral("INCREMENTOESPECIAL%1TIPO").arg(k)).toInt(), porcentaje));
            // Replaces the issuer's defaults with the type and rate of the group.
            lineas_.setValue(QStringLiteral("TIPOIMPUESTO"), h.TipoImpuesto);
            lineas_.setValue(QStringLiteral("TIPOIVA"), dinero(h.TipoIVA));
            lineas_.setValue(QStringLiteral("PRECIO"), dinero(h.Base));
            lineas_.setValue(QStringLiteral("ALBTIPO"), k == 1 ? 6 : 7);
            lineas_.setValue(QStringLiteral("ALBANO"), viaje.value(kAno));
            lineas_.setValue(QStringLiteral("ALBNUMERO"), viaje.value(QStringLiteral("CODIGO")));
            if (e.EmpresaUSARDESCUENTOGENERALENLALINEA == 0) lineas_.setValue(QStringLiteral("DESCUENTO"), dinero(descuentoViaje));
            lineas_.setValue(QStringLiteral("UNIDADES"), 1);
            lineas_.post();
        }
    }
}

// Puts a groupage on the invoice as one line priced at the carrier's commission. One that no
// longer exists is passed over without notice, unlike a missing refuelling, which stops
// FacturarRepostajes.
void TDMFacturasAjenas::facturarGrupaje(const TFALineaSeleccionada& s, QDate& operacion, QDate& servicio)
{
    const QList<QVariantMap> g = filas(QStringLiteral("SELECT G.*, 2 AS TIPO FROM GRUPAJES G WHERE G.EMPRESA = :E AND G.ANO = :A AND G.CODIGO = :C"),
                                       {{"E", sesion_->EmpresaCodigo()}, {"A", s.Ano.toInt()}, {"C", s.Numero}});
    if (g.isEmpty()) return;
    const QVariantMap& grupaje = g.first();
    lineas_.append();
    lineas_.setValue(QStringLiteral("CONCEPTO"), expande(Empresa().EmpresaExpresionFacRecGrupajes, kPlantillaGrupaje, {{QStringLiteral("GRUPAJE"), grupaje}}));
    lineas_.setValue(QStringLiteral("UNIDADES"), 1);
    lineas_.setValue(QStringLiteral("PRECIO"), dinero(ImporteDe(grupaje.value(QStringLiteral("COMISIONTRANSPORTISTA")))));
    lineas_.setValue(QStringLiteral("ALBTIPO"), 2);
    lineas_.setValue(QStringLiteral("ALBANO"), grupaje.value(kAno));
    lineas_.setValue(QStringLiteral("ALBNUMERO"), grupaje.value(QStringLiteral("CODIGO")));
    lineas_.post();
    const QDate fecha = comoFecha(grupaje.value(QStringLiteral("FECHA")));
    // A groupage has a single date, so it serves as both loading and delivery, and earliest and
    // latest coincide.
    fechasOrigen(fecha, fecha, operacion, servicio);
}

// ---------------------------------------------------------------- refuellings

void TDMFacturasAjenas::FacturarRepostajes(const TRepostajesId& repostajes)
{
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.post();
    for (const TIdRepostaje& id : repostajes) {
        // The outer joins keep a refuelling whose vehicle or fuel type is not found; its concept
        // then has a blank in that place.
        const QList<QVariantMap> r = filas(QStringLiteral(
            "SELECT R.*, V.MATRICULA, T.TIPOCOMBUSTIBLE FROM REPOSTAJE R "
            "LEFT JOIN VEHICULOS V ON V.EMPRESA = R.EMPRESA AND V.CODIGO = R.VEHICULOCODIGO "
            "LEFT JOIN TIPOCOMBUSTIBLE T ON T.EMPRESA = R.EMPRESA AND T.CODIGO = R.TIPOCOMBUSTIBLECODIGO "
            "WHERE R.EMPRESA = :E AND R.CODIGO = :C"), {{"E", sesion_->EmpresaCodigo()}, {"C", id.Codigo}});
        // Lines and list entries of the refuellings handled before this one stay in memory;
        // nothing is taken back here.
        if (r.isEmpty()) throw EVelmora(QStringLiteral("El repostaje %1 ya no existe.").arg(id.Codigo));
        const QVariantMap& rep = r.first();
        const QDateTime cuando = rep.value(QStringLiteral("FECHAREPOSTAJE")).toDateTime();
        QString fecha = cuando.date().toString(QStringLiteral("dd/MM/yyyy"));
        // Midnight is read as a date without time. A refuelling at 14:30 shows "14:30:00" after
        // the date, one at 00:00 just the date.
        if (cuando.time() != QTime(0, 0)) fecha += QLatin1Char(' ') + cuando.time().toString(QStringLiteral("HH:mm:ss"));
        lineas_.append();
        lineas_.setValue(QStringLiteral("CONCEPTO"), fecha + QStringLiteral(" - Repostaje ") + rep.value(QStringLiteral("TIPOCOMBUSTIBLE")).toString()
                                                        + QStringLiteral(" vehículo ") + rep.value(QStringLiteral("MATRICULA")).toString());
        lineas_.setValue(QStringLiteral("UNIDADES"), dinero(ImporteDe(rep.value(QStringLiteral("LITROS")))));
        lineas_.setValue(QStringLiteral("PRECIO"), dinero(ImporteDe(rep.value(QStringLiteral("PRECIO")))));
        // The refuelling's own tax replaces the issuer's default, so antesDePostLinea may refuse
        // the line if its type differs from the invoice's.
        lineas_.setValue(QStringLiteral("TIPOIMPUESTO"), rep.value(QStringLiteral("TIPOIMPUESTO")).toInt());
        lineas_.setValue(QStringLiteral("TIPOIVA"), dinero(ImporteDe(rep.value(QStringLiteral("TIPOIVA")))));
        // A refuelling is identified by company and code, so ALBANO is not filled.
        lineas_.setValue(QStringLiteral("ALBTIPO"), 5);
        lineas_.setValue(QStringLiteral("ALBNUMERO"), rep.value(QStringLiteral("CODIGO")));
        lineas_.setValue(QStringLiteral("VEHICULO"), rep.value(QStringLiteral("VEHICULOCODIGO")).toInt());
        lineas_.setValue(QStringLiteral("KILOMETROS"), rep.value(QStringLiteral("KILOMETROS")).toLongLong());
        lineas_.post();
        // The lists change after the post, so a refused line leaves them as they were. A
        // refuelling deleted from the invoice and now put back is no longer listed as removed.
        const qsizetype i = RepostajesEliminados.indexOf(id);
        if (i >= 0) {
            RepostajesEliminados[i] = RepostajesEliminados.last();
            RepostajesEliminados.removeLast();
        }
        RepostajesInsertados.append(id);
    }
}
