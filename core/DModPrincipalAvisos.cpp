// Counterpart warnings, customer risk and due dates of the main data module.
#include <QLocale>

#include "base/UtilidadesFormato.h"
#include "core/AvisoTransportistaFactura.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace {

// Separates two paragraphs of one message; antepone trims the copy left hanging when there was no
// message yet.
const QString kSalto = QStringLiteral("\r\n\r\n");

QString fechaCorta(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }
QString importe(Currency c) { return FormateaImporte(c, FormatoFlotante::Numero, 2); }

// A counterpart's row as a map of its columns (empty when the code does not exist).
QVariantMap leeFila(db::Connection& connection, const QString& sql, int empresa, int codigo)
{
    // A transaction of its own for each call, so a warning is decided on what is committed now and
    // not on the rows a shared lookup loaded earlier.
    db::Transaction t(connection, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, sql);
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    // Keys are stored in upper case, so the readers below must ask for columns in upper case. An
    // unknown code gives an empty map, which they turn into false, 0, an empty text or an invalid
    // date: a counterpart that doesn't exist neither warns nor blocks.
    QVariantMap fila;
    if (q.next())
        for (int i = 0; i < q.fieldCount(); ++i) fila.insert(q.fieldName(i).toUpper(), q.field(i).asVariant());
    return fila;
}

// Only the value 1 counts as set; NULL and a missing column both read as 0, that is, not set.
bool marcado(const QVariantMap& f, const char* c) { return f.value(QString::fromLatin1(c)).toInt() == 1; }
int entero(const QVariantMap& f, const char* c) { return f.value(QString::fromLatin1(c)).toInt(); }
QString texto(const QVariantMap& f, const char* c) { return f.value(QString::fromLatin1(c)).toString().trimmed(); }
// Accepts both timestamp and date columns. NULL becomes an invalid QDate, which caducada takes as
// "does not expire".
QDate fecha(const QVariantMap& f, const char* c)
{
    const QVariant v = f.value(QString::fromLatin1(c));
    if (v.isNull() || !v.isValid()) return {};
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}
// NULL becomes zero, so a customer without a granted amount is compared as having been granted 0.
Currency moneda(const QVariantMap& f, const char* c)
{
    const QVariant v = f.value(QString::fromLatin1(c));
    if (v.isNull() || !v.isValid()) return Currency();
    // A value that is already Currency is returned as it is, without a detour through double that
    // could alter the decimals.
    if (v.userType() == qMetaTypeId<Currency>()) return v.value<Currency>();
    return Currency::fromDouble(v.toDouble());
}

// Set and not after today.
bool caducada(const QDate& d) { return d.isValid() && d <= reloj::hoy(); }

// Puts the line in front of the message, then trims the whole message.
void antepone(QString& mensaje, const QString& linea)
{
    // Because each line goes on top, the check made last is the one read first: adding A and then
    // B gives B, a blank line, A.
    mensaje = (linea + kSalto + mensaje).trimmed();
}

// Runs a query of one total. The caller may pass more parameters than the statement uses, which
// lets RiesgoCliente share one map among its three queries.
Currency suma(db::Transaction& t, const QString& sql, const QVariantMap& parametros)
{
    db::Query q(t, sql);
    // Binding only the names present in the statement matters because :CORTE, :NIF and :EMPCLI
    // come and go with the mode and the customer.
    for (auto it = parametros.begin(); it != parametros.end(); ++it)
        if (q.hasParameter(it.key())) q.bindVariant(it.key(), it.value());
    q.execute();
    // SUM over no rows still returns one row, holding NULL; that counts as zero.
    if (!q.next() || q.field(0).isNull()) return Currency();
    return q.field(0).asCurrency();
}

// A lookup column as a payment day: NULL, 0 and negative values mean that no day was agreed.
std::optional<int> dia(const QVariant& v)
{
    if (v.isNull() || !v.isValid() || v.toInt() < 1) return std::nullopt;
    return v.toInt();
}

// Cuts the day to the length of the month, so day 31 gives 30 in April and 28 or 29 in February.
// Needs d of at least 1; the callers have already discarded lower values.
QDate diaDelMes(int ano, int mes, int d)
{
    const QDate primero(ano, mes, 1);
    return QDate(ano, mes, std::min(d, primero.daysInMonth()));
}

} // namespace

// Static, so the free AvisoTransportistaFactura can show its message without an instance of the
// module.
void TDMPrincipal::MensajeSegunTipo(int nivel, const QString& texto, bool inmediato)
{
    switch (nivel) {
    case 0: MensajeInformacion(texto, inmediato); break;
    case 1: MensajeAviso(texto, inmediato); break;
    case 2: MensajeError(texto, inmediato); break;
    default: break;
    }
}

// Reads the customer's own flag under the company that holds the customers, which can differ from
// the current company. False when the customer does not exist.
bool TDMPrincipal::RiesgoInformar(int Cliente)
{
    const QVariantMap f = leeFila(IBCTransportes,
                                  QStringLiteral("SELECT AVISORIESGO FROM CLIENTES WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                                  contexto_->EmpresaClientesEmpresa(), Cliente);
    return marcado(f, "AVISORIESGO");
}

// The result is only the customer's "block on risk" flag, not whether the risk is exceeded: the
// caller must compare RiesgoVivo with RiesgoConcedido and look at Caducidad itself. The three
// output values are set on every normal return.
bool TDMPrincipal::RiesgoCliente(int Cliente, Currency& RiesgoConcedido, Currency& RiesgoVivo, QDate& Caducidad)
{
    const TAjustesEmpresa& e = contexto_->Empresa();
    const QVariantMap f = leeFila(IBCTransportes,
                                  QStringLiteral("SELECT RIESGOCONCEDIDO, FECHACADUCIDADRIESGO, AVISORIESGOBLOQUEAR "
                                                 "FROM CLIENTES WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                                  contexto_->EmpresaClientesEmpresa(), Cliente);
    QString nif;
    // With the tax number option on, the customers sharing the NIF count as one. The NIF comes
    // from the open lookup; if the customer is not there or has none, nif stays empty and the sums
    // fall back to the customer's code alone.
    if (e.EmpresaFacturaCalculoRiesgoNIF) {
        const int fila = FilaConsulta(TConsulta::Clientes, Cliente);
        if (fila >= 0) {
            db::RecordSet& c = Consulta(TConsulta::Clientes);
            nif = c.valueAt(fila, c.fieldIndex(QStringLiteral("NIF"))).toString().trimmed();
        }
    }
    // Modes 1 and 2 count unpaid invoices, 3 and 4 add trips not yet invoiced, and 5 also
    // subtracts unpaid received invoices. Modes 1 and 3 count only what is dated up to today; 2, 4
    // and 5 take everything.
    const int modo = e.EmpresaFacturaCalculoRiesgo;
    const bool conCorte = modo == 1 || modo == 3;

    QVariantMap p;
    // Invoices and trips belong to the current company, but the customers behind a NIF are
    // searched in the company that holds them, hence two company parameters.
    p.insert(QStringLiteral("EMPRESA"), contexto_->EmpresaCodigo());
    p.insert(QStringLiteral("EMPCLI"), contexto_->EmpresaClientesEmpresa());
    p.insert(QStringLiteral("CLIENTE"), Cliente);
    p.insert(QStringLiteral("NIF"), nif);
    p.insert(QStringLiteral("CORTE"), reloj::hoy());
    // The cut-off condition on a date expression; none in modes without a cut-off date.
    auto corte = [conCorte](const QString& fecha) { return conCorte ? QStringLiteral(" AND ") + fecha + QStringLiteral(" <= :CORTE") : QString(); };
    // The placeholder %1 is the column with the customer's code, filled in per table; one arg call
    // replaces both places in the NIF form.
    const QString deCliente = nif.isEmpty()
        ? QStringLiteral("%1 = :CLIENTE")
        : QStringLiteral("(%1 = :CLIENTE OR %1 IN (SELECT C.CODIGO FROM CLIENTES C WHERE C.EMPRESA = :EMPCLI AND C.NIF = :NIF))");

    Currency facturas, recibidas, viajes;
    // A mode outside 1 to 5 runs no query and leaves the live risk at zero.
    if (modo >= 1 && modo <= 5) {
        db::Transaction t(IBCTransportes, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // Under a cut-off, an invoice without a due date is judged by its invoice date, so it
        // isn't lost from the sum.
        facturas = suma(t,
                        QStringLiteral("SELECT SUM(F.TOTAL) FROM FACTURAS F WHERE F.EMPRESA = :EMPRESA AND F.PAGADO = 'F' AND ")
                            + deCliente.arg(QStringLiteral("F.CLICODIGO")) + corte(QStringLiteral("COALESCE(F.FECHAVENCIMIENTO, CAST(F.FECHA AS DATE))")),
                        p);
        // A trip with even one invoiced line is left out whole, so its amount is not counted both
        // here and among the invoices. Trips in a cancelled state don't count either. In mode 3 a
        // trip without an estimated loading date fails the comparison and is left out.
        if (modo >= 3)
            viajes = suma(t,
                          QStringLiteral("SELECT SUM(V.TOTAL) FROM VIAJES V WHERE V.EMPRESA = :EMPRESA AND ")
                              + deCliente.arg(QStringLiteral("V.CODCLIENTE"))
                              + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA "
                                               "AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NOT NULL)"
                                               " AND NOT EXISTS (SELECT 1 FROM TRANSPESTADO S WHERE S.CODIGO = V.ESTADO "
                                               "AND S.CANCELADO = 1)")
                              + corte(QStringLiteral("CAST(V.FECHAESTIMADACARGA AS DATE)")),
                          p);
        // Received invoices can be tied to the customer only through the NIF, as suppliers have
        // codes of their own; without a NIF nothing is subtracted.
        if (modo == 5 && !nif.isEmpty())
            recibidas = suma(t,
                             QStringLiteral("SELECT SUM(A.TOTAL) FROM FACTURASAJENAS A JOIN CLIACREPROVTRANS X "
                                            "ON X.EMPRESA = A.EMPRESA AND X.TIPO = A.TIPOPROVEEDOR AND X.CODIGO = A.ACREPROVCODIGO "
                                            "WHERE A.EMPRESA = :EMPRESA AND A.PAGADO = 'F' AND X.NIF = :NIF")
                                 + corte(QStringLiteral("COALESCE(A.FECHAVENCIMIENTO, CAST(A.FECHA AS DATE))")),
                             p);
    }
    // With invoices of 1000, trips of 300 and received invoices of 200, modes 1 and 2 give 1000,
    // modes 3 and 4 give 1300 and mode 5 gives 1100.
    switch (modo) {
    case 1:
    case 2: RiesgoVivo = facturas; break;
    case 3:
    case 4: RiesgoVivo = viajes + facturas; break;
    case 5: RiesgoVivo = viajes + facturas - recibidas; break;
    default: RiesgoVivo = Currency(); break;
    }
    RiesgoConcedido = moneda(f, "RIESGOCONCEDIDO");
    Caducidad = fecha(f, "FECHACADUCIDADRIESGO");
    return marcado(f, "AVISORIESGOBLOQUEAR");
}

// For transport the risk check is not optional; whether it applies still depends on the customer's
// AVISORIESGO.
bool TDMPrincipal::AvisoClienteTransporte(int Cliente, bool& Autorizado)
{
    return avisoCliente(Cliente, Autorizado, true, true);
}

bool TDMPrincipal::AvisoClienteFactura(int Cliente, bool& Autorizado, bool ComprobarRiesgo)
{
    return avisoCliente(Cliente, Autorizado, false, ComprobarRiesgo);
}

// Gathers the customer's own notice, the expired certificates and the risk into a single dialog
// and returns whether the operation stays blocked. The checks can only raise the level and add
// blocks; only a supervisor's authorization at the end can lift one.
bool TDMPrincipal::avisoCliente(int cliente, bool& autorizado, bool transporte, bool comprobarRiesgo)
{
    // Cleared first so that the caller never sees a value left from an earlier call; only a
    // supervisor's login can set it.
    autorizado = false;
    const TAjustesEmpresa& e = contexto_->Empresa();
    const QVariantMap f = leeFila(
        IBCTransportes,
        QStringLiteral("SELECT AVISOTRANSTEXTO, AVISOTRANSNIVEL, AVISOTRANSBLOQUEAR, AVISOFACTEXTO, AVISOFACNIVEL, "
                       "AVISOFACBLOQUEAR, FECHACADUCIDADCERTIFICADO, FECHACADUCIDADCERTIFICADOSS, AVISOCERTIFICADO, "
                       "AVISOCERTIFICADOBLOQUEAR, AVISORIESGO FROM CLIENTES WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
        contexto_->EmpresaClientesEmpresa(), cliente);
    // The customer's own text is kept apart from the generated lines because the dialog receives
    // the two separately.
    const QString propio = texto(f, transporte ? "AVISOTRANSTEXTO" : "AVISOFACTEXTO");
    int nivel = entero(f, transporte ? "AVISOTRANSNIVEL" : "AVISOFACNIVEL");
    bool bloqueado = marcado(f, transporte ? "AVISOTRANSBLOQUEAR" : "AVISOFACBLOQUEAR");
    QString mensaje;

    // Certificates matter only when assigning transports, and need both the company's option and
    // the customer's flag.
    if (transporte && e.EmpresaViajeAvisoCertificados && marcado(f, "AVISOCERTIFICADO")) {
        const bool bloquea = marcado(f, "AVISOCERTIFICADOBLOQUEAR");
        const QDate cert = fecha(f, "FECHACADUCIDADCERTIFICADO");
        if (caducada(cert)) {
            antepone(mensaje, QStringLiteral("El certificado del cliente tiene caducidad ") + fechaCorta(cert) + QLatin1Char('.'));
            // An expired certificate always warns but blocks only if the customer is marked for
            // it; a block already set is kept.
            bloqueado = bloqueado || bloquea;
            // Raises plain information to a warning and leaves an error, level 2, as it is.
            nivel = std::max(nivel, 1);
        }
        const QDate certSS = fecha(f, "FECHACADUCIDADCERTIFICADOSS");
        if (caducada(certSS)) {
            antepone(mensaje, QStringLiteral("El certificado S.S. del cliente tiene caducidad ") + fechaCorta(certSS) + QLatin1Char('.'));
            bloqueado = bloqueado || bloquea;
            nivel = std::max(nivel, 1);
        }
    }

    bool riesgoBloquea = false;
    if (comprobarRiesgo && marcado(f, "AVISORIESGO")) {
        Currency concedido, vivo;
        QDate caducidad;
        // At this point it is only the customer's flag. It turns into a block below if the risk
        // has expired or is used up.
        riesgoBloquea = RiesgoCliente(cliente, concedido, vivo, caducidad);
        bool anadido = false;
        if (caducada(caducidad)) {
            antepone(mensaje, QStringLiteral("El riesgo del cliente tiene caducidad ") + fechaCorta(caducidad) + QLatin1Char('.'));
            bloqueado = bloqueado || riesgoBloquea;
            nivel = std::max(nivel, 1);
            anadido = true;
        }
        // Reaching the limit already counts as exceeding it: 1000 granted with 1000 live warns,
        // with 999.99 live it does not. A customer granted 0 with nothing live warns too.
        if (!(concedido > vivo)) {
            antepone(mensaje, QStringLiteral("El cliente ha excedido el riesgo concedido de ") + importe(concedido)
                                  + QStringLiteral(" con un vivo de ") + importe(vivo) + QLatin1Char('.'));
            bloqueado = bloqueado || riesgoBloquea;
            nivel = std::max(nivel, 1);
            anadido = true;
        }
        // The available amount is shown only when no risk warning was added. It is purely
        // informative, so it touches neither the level nor the block.
        if (transporte && !anadido && e.EmpresaViajeMostrarRiesgoCliente)
            antepone(mensaje, QStringLiteral("El cliente tiene disponibles ") + importe(concedido - vivo)
                                  + QStringLiteral(" del riesgo concedido de ") + importe(concedido) + QLatin1Char('.'));
    }

    // Gives the user a reason when the block comes from the flag alone and there is no other text
    // to show.
    if (bloqueado && propio.isEmpty() && mensaje.isEmpty())
        mensaje = transporte ? QStringLiteral("El cliente tiene la asignación de transportes bloqueada.")
                             : QStringLiteral("El cliente tiene la facturación bloqueada");

    if (!mensaje.isEmpty() || !propio.isEmpty()) {
        // The checkbox is offered only when risk is set to block this customer and the security
        // mode is not the open one.
        const bool casilla = riesgoBloquea && contexto_->ModoSeguridad != TModoSeguridad::msAbierto;
        const bool marcada = MensajeConCasilla(nivel, mensaje, propio, casilla ? QStringLiteral("Autorizar") : QString());
        if (casilla && marcada) {
            // The condition tests whether somebody logged in, not whether permission was granted.
            // Without a login the block stays as it was; with one, the permission of that user
            // decides both autorizado and the block.
            if (const std::optional<bool> permiso = AutorizaRiesgo()) {
                autorizado = *permiso;
                bloqueado = !autorizado;
            }
        }
    }
    return bloqueado;
}

// The permission asked for comes from the current company's settings, so it can change from one
// company to another.
std::optional<bool> TDMPrincipal::AutorizaRiesgo()
{
    return contexto_->AutorizaComoOtroUsuario(contexto_->Empresa().EmpresaViajePermisoAutorizarRiesgo);
}

// Works like the customer's check, but the carrier is read under the current company, there is no
// risk to examine and no way to authorize.
bool TDMPrincipal::AvisoTransportistaTransporte(int Transportista)
{
    const TAjustesEmpresa& e = contexto_->Empresa();
    const QVariantMap f = leeFila(
        IBCTransportes,
        QStringLiteral("SELECT AVISOTRANSTEXTO, AVISOTRANSNIVEL, AVISOTRANSBLOQUEAR, CADUCIDADCERTIFICADO, CADUCIDADCERTIFICADOSS, "
                       "AVISOCERTIFICADO, AVISOCERTIFICADOBLOQUEAR, VENCIMIENTOSEGURO, AVISOSEGURO, AVISOSEGUROBLOQUEAR, "
                       "FECHAHOMOLOGACION, AVISOHOMOLOGACION, AVISOHOMOLOGACIONBLOQUEAR, CADUCIDADTARJETATRANSPORTE, "
                       "AVISOTARJETATRANSPORTE, AVISOTARJETATRANSPORTEBLOQUEAR FROM TRANSPORTISTAS "
                       "WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
        contexto_->EmpresaCodigo(), Transportista);
    // The carrier's own text starts the message, so it ends up below the lines the checks put in
    // front.
    QString mensaje = texto(f, "AVISOTRANSTEXTO");
    int nivel = entero(f, "AVISOTRANSNIVEL");
    bool bloqueado = marcado(f, "AVISOTRANSBLOQUEAR");
    struct Comprobacion {
        bool activa;
        const char* columna;
        const char* linea;
        const char* bloqueo;
    };
    // The company's option governs only the two certificates; transport card, insurance and
    // homologation depend on the carrier's flags alone.
    const bool certificados = e.EmpresaViajeAvisoCertificados && marcado(f, "AVISOCERTIFICADO");
    // The order decides the reading order in reverse: homologation, when expired, is shown on top
    // and the certificate lowest. A new check needs its columns added to the SELECT above, or it
    // would read as not set.
    const Comprobacion comprobaciones[] = {
        {certificados, "CADUCIDADCERTIFICADO", "El certificado del transportista tiene caducidad ", "AVISOCERTIFICADOBLOQUEAR"},
        {certificados, "CADUCIDADCERTIFICADOSS", "El certificado S.S. del transportista tiene caducidad ", "AVISOCERTIFICADOBLOQUEAR"},
        {marcado(f, "AVISOTARJETATRANSPORTE"), "CADUCIDADTARJETATRANSPORTE",
         "La tarjeta de transporte del transportista tiene caducidad ", "AVISOTARJETATRANSPORTEBLOQUEAR"},
        {marcado(f, "AVISOSEGURO"), "VENCIMIENTOSEGURO", "El seguro del transportista tiene vencimiento ", "AVISOSEGUROBLOQUEAR"},
        {marcado(f, "AVISOHOMOLOGACION"), "FECHAHOMOLOGACION", "La homologación del transportista tiene vencimiento ",
         "AVISOHOMOLOGACIONBLOQUEAR"},
    };
    for (const Comprobacion& c : comprobaciones) {
        // A date that is missing never triggers its check; a date equal to today already does.
        const QDate d = fecha(f, c.columna);
        if (!c.activa || !caducada(d)) continue;
        antepone(mensaje, QString::fromUtf8(c.linea) + fechaCorta(d) + QLatin1Char('.'));
        nivel = std::max(nivel, 1);
        bloqueado = bloqueado || marcado(f, c.bloqueo);
    }
    if (bloqueado && mensaje.isEmpty()) mensaje = QStringLiteral("El transportista tiene la asignación de transportes bloqueada");
    if (!mensaje.isEmpty()) MensajeSegunTipo(nivel, mensaje, false);
    return bloqueado;
}

// Takes the session as a parameter, so code holding only a context can use it without the main
// module.
bool AvisoTransportistaFactura(const TContextoSesion& sesion, int Transportista)
{
    const QVariantMap f = leeFila(sesion.Conexion(),
                                  QStringLiteral("SELECT AVISOFACTEXTO, AVISOFACNIVEL, AVISOFACBLOQUEAR FROM TRANSPORTISTAS "
                                                 "WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                                  sesion.EmpresaCodigo(), Transportista);
    QString mensaje = texto(f, "AVISOFACTEXTO");
    const bool bloqueado = marcado(f, "AVISOFACBLOQUEAR");
    // A block without a text of its own still needs an explanation on screen.
    if (bloqueado && mensaje.isEmpty()) mensaje = QStringLiteral("El transportista tiene la facturación bloqueada");
    if (!mensaje.isEmpty()) TDMPrincipal::MensajeSegunTipo(entero(f, "AVISOFACNIVEL"), mensaje, false);
    return bloqueado;
}

bool TDMPrincipal::AvisoTransportistaFactura(int Transportista)
{
    // The leading :: is required: inside the class the plain name finds this member, which hides
    // the free function.
    return ::AvisoTransportistaFactura(*contexto_, Transportista);
}

// ---- due dates ----

QDate TDMPrincipal::CalculaVencimiento(int FormaPago, std::optional<int> DiaPago1, std::optional<int> DiaPago2,
                                       std::optional<int> DiaPago3, std::optional<int> DiaPagoMaximo, const QDate& Fecha)
{
    // The day is read through value_or, so no branch hangs on the payload of an empty optional.
    const auto valido = [](std::optional<int> d) -> std::optional<int> {
        const int v = d.value_or(0);
        return v >= 1 ? std::optional<int>(v) : std::nullopt;
    };
    // From here on a present day is at least 1, which diaDelMes relies on.
    DiaPago1 = valido(DiaPago1);
    DiaPago2 = valido(DiaPago2);
    DiaPago3 = valido(DiaPago3);
    DiaPagoMaximo = valido(DiaPagoMaximo);

    QDate vence = Fecha;
    // An unknown payment method, or one without days, adds nothing: the calculation goes on from
    // Fecha itself.
    const int fila = FilaConsulta(TConsulta::FormasDePago, FormaPago);
    if (fila >= 0) {
        db::RecordSet& formas = Consulta(TConsulta::FormasDePago);
        const QVariant dias = formas.valueAt(fila, formas.fieldIndex(QStringLiteral("DIASVENCIMIENTO")));
        if (!dias.isNull() && dias.isValid()) vence = vence.addDays(dias.toInt());
    }
    // Must come before the payment days, since it can change the month they are looked for in.
    // With a maximum of 25, a due date of 28 March becomes 1 April, and a payment day of 10 then
    // makes it 10 April.
    if (DiaPagoMaximo && vence.day() > *DiaPagoMaximo) vence = QDate(vence.year(), vence.month(), 1).addMonths(1);
    // Without a first payment day the second and third are ignored. The days are tried in the
    // order given and the first not earlier than the due date wins, so they are expected in
    // ascending order. With 10 and 25, 12 March becomes 25 March.
    if (DiaPago1) {
        const int d = vence.day();
        if (d <= *DiaPago1) vence = diaDelMes(vence.year(), vence.month(), *DiaPago1);
        else if (DiaPago2 && d <= *DiaPago2) vence = diaDelMes(vence.year(), vence.month(), *DiaPago2);
        else if (DiaPago3 && d <= *DiaPago3) vence = diaDelMes(vence.year(), vence.month(), *DiaPago3);
        else {
            // All the payment days of this month have passed, so the first one of the next month
            // applies: with 10 and 25, 28 December becomes 10 January. Starting from day 1 lets
            // addMonths carry the year over without meeting a shorter month.
            const QDate siguiente = QDate(vence.year(), vence.month(), 1).addMonths(1);
            vence = diaDelMes(siguiente.year(), siguiente.month(), *DiaPago1);
        }
    }
    return vence;
}

// Takes the payment days from the counterpart's row in lookup c, which must have the columns
// DIAPAGO1 to DIAPAGO3. A counterpart not found there simply has no payment days; the payment
// method's days still count.
QDate TDMPrincipal::vencimientoConDias(TConsulta c, int codigo, int formaPago, std::optional<int> maximo, const QDate& desde)
{
    std::optional<int> d1, d2, d3;
    const int fila = FilaConsulta(c, codigo);
    if (fila >= 0) {
        db::RecordSet& r = Consulta(c);
        d1 = dia(r.valueAt(fila, r.fieldIndex(QStringLiteral("DIAPAGO1"))));
        d2 = dia(r.valueAt(fila, r.fieldIndex(QStringLiteral("DIAPAGO2"))));
        d3 = dia(r.valueAt(fila, r.fieldIndex(QStringLiteral("DIAPAGO3"))));
    }
    return CalculaVencimiento(formaPago, d1, d2, d3, maximo, desde);
}

QDate TDMPrincipal::CalculaVencimientoEmitida(int Cliente, int FormaPago, const QDate& Fecha, const QDate& FechaDoc)
{
    QDate desde = Fecha;
    const int fila = FilaConsulta(TConsulta::Clientes, Cliente);
    // Customers marked with VTOSENVIODOC count from the date of the document instead of the
    // invoice's. Without a valid FechaDoc the count starts at Fecha as for the others.
    if (fila >= 0 && FechaDoc.isValid()) {
        db::RecordSet& c = Consulta(TConsulta::Clientes);
        if (c.valueAt(fila, c.fieldIndex(QStringLiteral("VTOSENVIODOC"))).toInt() == 1) desde = FechaDoc;
    }
    return vencimientoConDias(TConsulta::Clientes, Cliente, FormaPago, std::nullopt, desde);
}

QDate TDMPrincipal::CalculaVencimientoEmitida(int Cliente, int FormaPago, const QDate& Fecha)
{
    // With no document date to hand, VTOSENVIODOC is not consulted and the count starts at Fecha.
    return vencimientoConDias(TConsulta::Clientes, Cliente, FormaPago, std::nullopt, Fecha);
}

QDate TDMPrincipal::CalculaVencimientoRecibida(const QString& TipoProveedor, int AcreProvTrans, int FormaPago, const QDate& Fecha)
{
    TConsulta c;
    // The type must match exactly, capitals included. Any other text returns Fecha untouched,
    // without even the payment method's days.
    if (TipoProveedor == QLatin1String("Acreedor")) c = TConsulta::Acreedores;
    else if (TipoProveedor == QLatin1String("Proveedor")) c = TConsulta::Proveedores;
    else if (TipoProveedor == QLatin1String("Transportista")) c = TConsulta::Transportistas;
    else return Fecha;
    // The maximum day is a company setting used only for received invoices; below 1 it means there
    // is no maximum.
    const int maximo = contexto_->Empresa().EmpresaFacRecVencimientoDiaMaximo;
    return vencimientoConDias(c, AcreProvTrans, FormaPago, maximo >= 1 ? std::optional<int>(maximo) : std::nullopt, Fecha);
}

// The payment method is accepted but has no influence, so its parameter is left unnamed.
QDate TDMPrincipal::CalculaFechaLimitePago(int, const QDate& FechaServicio)
{
    // The day count's zero date stands for an empty date.
    if (!FechaServicio.isValid() || FechaServicio == QDate(1899, 12, 30)) return {};
    // Calendar days, not two months: 31 January 2024 gives 31 March, and 1 July gives 30 August.
    return FechaServicio.addDays(60);
}
