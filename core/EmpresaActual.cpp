/*
 * Loads one company into the session in stages and keeps its EMPRESAS row in fila_, which the
 * later stages read again to merge the company's values with the user's profile.
 * BuscarDatosEmpresa runs the stages for the code held in EmpresaCodigo; CargarUsuarioEmpresa
 * drives it at start-up and SeleccionaEmpresa when the chooser picks a company. Settings are
 * changed by copying them out of the session, editing the copy and writing it back, so two such
 * steps must follow one another and never overlap. A negative EmpresaCodigo means that no company
 * is chosen, while the session's own code tells which one is loaded.
 */
#include "core/EmpresaActual.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "core/Seguridad.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/Registry.h"
#include "core/Enganches.h"

namespace {

// Set by the constructor and reset by the destructor; it does not own the object.
TEmpresaActual* instancia = nullptr;

const QString kClaveEmpresas = KeyInicial + QStringLiteral("\\Empresas");
const QString kClaveViajes = KeyInicial + QStringLiteral("\\Viajes");

// Report kind of each default model.
const std::pair<int TAjustesEmpresa::*, int> kModelos[] = {
    {&TAjustesEmpresa::EmpresaDisenoFactura, 1},
    {&TAjustesEmpresa::EmpresaDisenoFacturaPDF, 41},
    {&TAjustesEmpresa::EmpresaDisenoCheque, 7},
    {&TAjustesEmpresa::EmpresaDisenoRecibo, 8},
    {&TAjustesEmpresa::EmpresaDisenoTarifasKM, 9},
    {&TAjustesEmpresa::EmpresaDisenoTarifasTrayecto, 10},
    {&TAjustesEmpresa::EmpresaDisenoTarifasConcepto, 11},
    {&TAjustesEmpresa::EmpresaDisenoTarifaPeso, 36},
    {&TAjustesEmpresa::EmpresaDisenoTarifasKMTransportista, 21},
    {&TAjustesEmpresa::EmpresaDisenoTarifasTrayectoTransportista, 22},
    {&TAjustesEmpresa::EmpresaDisenoTarifasConceptoTransportista, 23},
    {&TAjustesEmpresa::EmpresaDisenoTarifaTransPeso, 37},
    {&TAjustesEmpresa::EmpresaDisenoTarifasKMConductor, 24},
    {&TAjustesEmpresa::EmpresaDisenoTarifasTrayectoConductor, 25},
    {&TAjustesEmpresa::EmpresaDisenoTarifasConceptoConductor, 26},
    {&TAjustesEmpresa::EmpresaDisenoTarifaCondPeso, 38},
    {&TAjustesEmpresa::EmpresaDisenoOrdenTransporte, 12},
    {&TAjustesEmpresa::EmpresaDisenoAlbaran, 13},
    {&TAjustesEmpresa::EmpresaDisenoFichaViaje, 14},
    {&TAjustesEmpresa::EmpresaDisenoFacturaAjena, 20},
    {&TAjustesEmpresa::EmpresaDisenoPresupuesto, 34},
    {&TAjustesEmpresa::EmpresaDisenoPresupuestoPDF, 42},
    {&TAjustesEmpresa::EmpresaDisenoAlbaranCliente, 35},
    {&TAjustesEmpresa::EmpresaDisenoAlbaranClientePDF, 44},
};

// Trip grid styles and the prefix of their columns; the overdue style's font column is spelt
// with a final T.
struct ColumnasEstilo {
    // Pointer to member, so one loop can fill the four styles of whatever settings object it is
    // given.
    TEstiloTexto TAjustesEmpresa::*estilo;
    const char* prefijo;
    // Suffix of the font column. The first row of kEstilos, for example, gives
    // TRANSPENDIENTEVALORARCOLOR, TRANSPENDIENTEVALORARFONDO and TRANSPENDIENTEVALORARESTILOFUEN.
    const char* estiloFuente;
};
const ColumnasEstilo kEstilos[] = {
    {&TAjustesEmpresa::EstiloViajePendienteValorar, "TRANSPENDIENTEVALORAR", "ESTILOFUEN"},
    {&TAjustesEmpresa::EstiloViajeFacturado, "TRANSFACTURADO", "ESTILOFUEN"},
    {&TAjustesEmpresa::EstiloViajeSemifacturado, "TRANSSEMIFACTURADO", "ESTILOFUEN"},
    {&TAjustesEmpresa::EstiloViajeFechaVencida, "TRANSESTFECHAVENCIDA", "ESTILOFUENT"},
};

QString texto(const QVariantMap& f, const QString& c) { return f.value(c).toString(); }
// A missing column, a NULL and text that is not a number all give 0, so callers that must tell
// "not set" from 0 ask nulo first.
int entero(const QVariantMap& f, const QString& c) { return f.value(c).isNull() ? 0 : f.value(c).toInt(); }
// Exactly 1 counts as true; 2 or -1 is false, as is NULL.
bool si(const QVariantMap& f, const QString& c) { return !f.value(c).isNull() && f.value(c).toInt() == 1; }
// A column absent from the map counts as NULL. An empty profile map therefore reads as "nothing
// set" and lets the company's values through.
bool nulo(const QVariantMap& f, const QString& c) { return !f.contains(c) || f.value(c).isNull(); }

// The server part of an account from the columns prefix + IMAPSERVIDOR, ... SMTPCLAVE; the
// sender's address is the SMTP user when it is an address, else the row's own EMAIL (the
// company's or the user's mailbox).
TEmailConfig cuenta(const QVariantMap& f, const QString& p)
{
    // Name, signature, send type, HTML flag and invoice texts are left at their defaults here;
    // CargaConfiguracionesEmail fills in those that apply, as their column names do not follow the
    // prefix regularly.
    TEmailConfig c;
    c.EmailIMAPServidor = texto(f, p + QStringLiteral("IMAPSERVIDOR"));
    c.EmailIMAPPuerto = entero(f, p + QStringLiteral("IMAPPUERTO"));
    c.EmailIMAPSeguridad = entero(f, p + QStringLiteral("IMAPSEGURIDAD"));
    c.EmailIMAPUsuario = texto(f, p + QStringLiteral("IMAPUSUARIO"));
    c.EmailIMAPClave = texto(f, p + QStringLiteral("IMAPCLAVE"));
    c.EmailIMAPCarpetaEnviados = texto(f, p + QStringLiteral("IMAPCARPETAENVIADOS"));
    c.EmailSMTPServidor = texto(f, p + QStringLiteral("SMTPSERVIDOR"));
    c.EmailSMTPPuerto = entero(f, p + QStringLiteral("SMTPPUERTO"));
    c.EmailSMTPSeguridad = entero(f, p + QStringLiteral("SMTPSEGURIDAD"));
    c.EmailSMTPUsuario = texto(f, p + QStringLiteral("SMTPUSUARIO"));
    c.EmailSMTPClave = texto(f, p + QStringLiteral("SMTPCLAVE"));
    // EMAIL is read without the prefix: the accounts built from one row share the same fallback
    // address.
    c.EmailFrom = RemitenteCuenta(c.EmailSMTPUsuario, texto(f, QStringLiteral("EMAIL")));
    return c;
}

// Needs an account already filled by cuenta, because the fallback is its SMTP user.
QString nombreOUsuario(const QString& nombre, const TEmailConfig& c) { return nombre.isEmpty() ? c.EmailSMTPUsuario : nombre; }

} // namespace

TEmpresaActual* EmpresaActual() { return instancia; }

TEmpresaActual::TEmpresaActual(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(sesion)
{
    instancia = this;
}

TEmpresaActual::~TEmpresaActual()
{
    // A newer instance may have taken the pointer over; destroying the older one must not clear
    // it.
    if (instancia == this) instancia = nullptr;
}

void TEmpresaActual::EstableceModulos(TDMPrincipal* principal, TdmSeguridad* seguridad, TdmSeguridadUserConfig* perfil)
{
    // The pointers are kept, not owned. Any of them may be null, and each use in this class tests
    // for that.
    principal_ = principal;
    seguridad_ = seguridad;
    perfil_ = perfil;
}

void TEmpresaActual::LeeUltimaEmpresa()
{
    const platform::Registry user(platform::Registry::Root::CurrentUser);
    // The -1 default stands for no company kept, which makes CargarUsuarioEmpresa open the
    // chooser.
    EmpresaCodigo = user.readInteger(kClaveEmpresas, QStringLiteral("Codigo"), -1);
}

bool TEmpresaActual::conUsuarioSeguridad() const
{
    // Stricter than the plain Usuario > 0 test found elsewhere: in msAbierto a logged-in user
    // still has a profile row that counts for some options, but not for those that depend on this
    // method.
    return sesion_.Usuario > 0 && sesion_.ModoSeguridad != TModoSeguridad::msAbierto;
}

QVariantMap TEmpresaActual::perfilUsuario(int empresa) const
{
    QVariantMap fila;
    // Without a user there is no query and the result is empty, the same result as for a user who
    // has no row for this company.
    if (sesion_.Usuario <= 0) return fila;
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT * FROM SEGURIDADUSERCONFIG WHERE USERID = :U AND EMPRESA = :E"));
    q.bind(QStringLiteral("U"), sesion_.Usuario);
    q.bind(QStringLiteral("E"), empresa);
    q.execute();
    // Keys are stored in upper case because QVariantMap lookups are case sensitive and the column
    // names in this code are written in capitals.
    if (q.next())
        for (int i = 0; i < q.fieldCount(); ++i) fila.insert(q.fieldName(i).toUpper(), q.field(i).asVariant());
    return fila;
}

namespace {
QList<TEmpresaActual::TAlCargar>& accionesAlCargar()
{
    // Created on first use, so an action can be installed before main starts, whatever the order
    // in which static objects are built. The list belongs to the process, not to one instance.
    static QList<TEmpresaActual::TAlCargar> acciones;
    return acciones;
}
} // namespace

void TEmpresaActual::InstalaAlCargar(TAlCargar accion)
{
    if (accion) enganches::Marca(QStringLiteral("TEmpresaActual::InstalaAlCargar"), true);
    accionesAlCargar().append(std::move(accion));
}

bool TEmpresaActual::BuscarDatosEmpresa()
{
    ultimoError_.clear();
    // The load's notices are the session's: a notice of the company loaded before, not shown
    // yet, is no longer this session's news.
    TBuzonMensajes::De(&sesion_).Olvida();
    const TAmbitoMensajes ambito(&sesion_);
    try {
        // A fresh set of settings: nothing of the company loaded before is kept.
        QVariantMap fila;
        // Works on local copies. An exception before fila_ is assigned leaves the previous row and
        // the session's settings as they were.
        TAjustesEmpresa a = LeeAjustesEmpresa(sesion_.Conexion(), EmpresaCodigo, &fila);
        preparaCarpetas(a, fila.value(QStringLiteral("RUTAIMAGENES")).toString());
        leeModelos(a);
        const platform::Registry user(platform::Registry::Root::CurrentUser);
        a.EmpresaViajeColoresEstado = user.readInteger(kClaveViajes, QStringLiteral("ColoresEstado"), 0);
        // Must come before the e-mail accounts and the options are built, since both read fila_
        // and not the local row.
        fila_ = fila;

        // The security follows the company (permissions, login again) and so do the report models.
        sesion_.EstableceEmpresa(a);
        // Runs once the session holds the new company.
        if (principal_) principal_->RefrescaEmpresa();
        CargaConfiguracionesEmail();
        // Copied again on purpose: CargaConfiguracionesEmail has just written the accounts to the
        // session, and saving an older copy below would wipe them out.
        TAjustesEmpresa b = sesion_.Empresa();
        const QVariantMap perfil = perfilUsuario(b.EmpresaCodigo);
        aplicaOpciones(b, perfil);
        sesion_.ActualizaEmpresa(b);
        // The installed actions come last, in the order of installation, so they find accounts,
        // options and styles in place. An exception from one of them makes the whole load count as
        // failed.
        for (const TAlCargar& accion : accionesAlCargar())
            accion(sesion_);
    } catch (const std::exception& e) {
        ultimoError_ = TextoExcepcion(e);
        RegistraMensaje(NivelRegistro::Error, QStringLiteral("No se pudo cargar la empresa %1: %2").arg(EmpresaCodigo).arg(ultimoError_));
        return false;
    }
    // Outside the try block, so that an error in a directly connected slot is not reported as a
    // failed load.
    emit EmpresaCargada(EmpresaCodigo);
    return true;
}

void TEmpresaActual::preparaCarpetas(TAjustesEmpresa& a, const QString& raiz)
{
    // Only this company's own root is used: when it is missing every folder stays empty, so no
    // document of this company is filed under another's.
    const TRutasDocumentos rutas = TRutasDocumentos::DesdeRaiz(raiz, a.EmpresaCodigo);
    // The order of the tests matters. The root must already exist and is never created here, so a
    // mistyped path or an absent drive does not produce a new tree; only the company's folders
    // below it are made.
    const bool hecho = !raiz.isEmpty() && QFileInfo(raiz).isDir() && QDir().mkpath(rutas.RutaImagenes) && rutas.Crea();
    // The cast limits the assignment to the TRutasDocumentos base of the settings; the other
    // fields of a stay untouched.
    static_cast<TRutasDocumentos&>(a) = hecho ? rutas : TRutasDocumentos{};
    if (!hecho) {
        RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("Carpeta de documentos inaccesible: ") + raiz);
        // A warning, not a failure: the load goes on with empty folders.
        MensajeError(kRutaDocumentos);
    }
}

void TEmpresaActual::leeModelos(TAjustesEmpresa& a)
{
    // Without a reader the model fields keep what LeeAjustesEmpresa gave them.
    if (!modelos_) return;
    for (const auto& [campo, tipo] : kModelos) {
        // Reset for each kind, so a flag the reader leaves alone cannot carry over from the kind
        // before.
        bool agrupado = false;
        // The table pairs a field with a kind: the row with 41 asks the reader for kind 41 and
        // stores the answer in EmpresaDisenoFacturaPDF.
        a.*campo = modelos_(sesion_.Conexion(), a.EmpresaCodigo, tipo, agrupado);
        // The grouping flag is used for kinds 12 and 13 and dropped for the others.
        if (tipo == 12) a.EmpresaImprimirOrdenPorDefecto = agrupado;
        if (tipo == 13) a.EmpresaImprimirAlbaranPorDefecto = agrupado;
    }
}

void TEmpresaActual::aplicaPerfil(TAjustesEmpresa& a, const QVariantMap& perfil) const
{
    // The source is chosen once for all five values, not column by column. Under security a NULL
    // or a missing profile row gives false and 0 and does not fall back to the company, unlike the
    // options in aplicaOpciones.
    const QVariantMap& f = conUsuarioSeguridad() ? perfil : fila_;
    a.UsuarioVerAgenda = si(f, QStringLiteral("VERAGENDA"));
    a.UsuarioZoomFactor = entero(f, QStringLiteral("ZOOMFACTOR"));
    a.UsuarioAgendaFiltro = entero(f, QStringLiteral("AGENDAFILTRO"));
    a.UsuarioAgendaDiasDesde = entero(f, QStringLiteral("AGENDADIASDESDE"));
    a.UsuarioAgendaDiasHasta = entero(f, QStringLiteral("AGENDADIASHASTA"));
}

void TEmpresaActual::aplicaOpciones(TAjustesEmpresa& a, const QVariantMap& perfil) const
{
    aplicaPerfil(a, perfil);
    // Tests the user alone, so the choices below that rely on it follow the profile in msAbierto
    // too.
    const bool usuario = sesion_.Usuario > 0;
    // The profile wins whenever its column is not NULL, even with 0. Profile 0 and company 1 give
    // false; profile NULL and company 1 give true.
    const auto opcion = [&](const char* columna) {
        const QString c = QString::fromLatin1(columna);
        return usuario && !nulo(perfil, c) ? si(perfil, c) : si(fila_, c);
    };
    a.EmpresaCheckboxMultiselect = opcion("CHECKBOXMULTISELECT");
    a.EmpresaGridSeleccionPermanente = opcion("GRIDSELECCIONPERMANENTE");
    a.EmpresaGridSumaSeleccion = opcion("GRIDSUMASELECCION");
    a.EmpresaGridFiltroSeleccionados = opcion("GRIDFILTROSELECCIONADOS");
    const QString rdp = QStringLiteral("RDPRUTAINICIALGESTOR");
    // Here an empty text also counts as not set, and the user's path is taken under security only.
    a.RDPRutaInicialGestor = conUsuarioSeguridad() && !texto(perfil, rdp).isEmpty() ? texto(perfil, rdp) : texto(fila_, rdp);
    // The two tables name this column differently: VIAJEMODO in the profile, MODOVIAJE in the
    // company's row.
    a.UsuarioViajeModo = usuario && !nulo(perfil, QStringLiteral("VIAJEMODO")) ? entero(perfil, QStringLiteral("VIAJEMODO"))
                                                                              : entero(fila_, QStringLiteral("MODOVIAJE"));
    // The company's styles, each part replaced by the user's own when set.
    for (const ColumnasEstilo& e : kEstilos) {
        const QString p = QString::fromLatin1(e.prefijo);
        const QString color = p + QStringLiteral("COLOR"), fondo = p + QStringLiteral("FONDO"),
                      fuente = p + QString::fromLatin1(e.estiloFuente);
        TEstiloTexto& estilo = a.*(e.estilo);
        // All three parts are rebuilt from the company first, so nothing of an earlier user's
        // style survives. A user who set only the colour then keeps the company's background and
        // font.
        estilo = TEstiloTexto{texto(fila_, color), texto(fila_, fondo), texto(fila_, fuente)};
        if (!usuario) continue;
        if (!nulo(perfil, color)) estilo.Color = texto(perfil, color);
        if (!nulo(perfil, fondo)) estilo.Fondo = texto(perfil, fondo);
        if (!nulo(perfil, fuente)) estilo.EstiloFuente = texto(perfil, fuente);
    }
}

void TEmpresaActual::CargaPerfilUsuario(bool LeerUltimaEmpresa)
{
    // Once a company is loaded its own profile row is read; before that, at start-up, the row of
    // the company remembered on this machine.
    const int empresa = sesion_.EmpresaCodigo() >= 0 ? sesion_.EmpresaCodigo() : EmpresaCodigo;
    const QVariantMap perfil = conUsuarioSeguridad() ? perfilUsuario(empresa) : QVariantMap();
    if (conUsuarioSeguridad()) {
        // Changes only the code to load next; the session keeps its company until a load follows.
        // When the column is NULL, the code already held stays.
        if (LeerUltimaEmpresa && !nulo(perfil, QStringLiteral("ULTIMAEMPRESA")))
            EmpresaCodigo = entero(perfil, QStringLiteral("ULTIMAEMPRESA"));
        // A missing row or a NULL gives branch 0.
        if (seguridad_) seguridad_->EstableceUsuDelegacion(entero(perfil, QStringLiteral("DELEGACION")));
    }
    // At start-up nothing is loaded yet, so the method ends here and BuscarDatosEmpresa applies
    // the options later.
    if (sesion_.EmpresaCodigo() < 0 || fila_.isEmpty()) return;
    TAjustesEmpresa a = sesion_.Empresa();
    // The profile is read again under a wider condition: the one above is empty in msAbierto,
    // while aplicaOpciones takes a logged-in user's values in that mode as well.
    aplicaOpciones(a, sesion_.Usuario > 0 ? perfilUsuario(a.EmpresaCodigo) : QVariantMap());
    sesion_.ActualizaEmpresa(a);
}

void TEmpresaActual::RefrescarUsuario()
{
    CargaConfiguracionesEmail();
    CargaPerfilUsuario(false);
}

void TEmpresaActual::CargaConfiguracionesEmail()
{
    // With no company row there is nothing to build from, and the session's accounts stay as they
    // are.
    if (fila_.isEmpty()) return;
    const QVariantMap& f = fila_;
    TAjustesEmpresa a = sesion_.Empresa();

    // Built first, because the traffic and invoicing accounts may be copies of it.
    TEmailConfig general = cuenta(f, QStringLiteral("EMAIL"));
    general.EmailNombre = nombreOUsuario(texto(f, QStringLiteral("EMAILNOMBRE")), general);
    general.EmailFacturaAsunto = texto(f, QStringLiteral("EMAILFACTURAASUNTO"));
    general.EmailFacturaCuerpo = texto(f, QStringLiteral("EMAILFACTURACUERPO"));
    general.EmailTipoEnvio = texto(f, QStringLiteral("EMAILTIPOENVIO"));
    general.EmailFirma = texto(f, QStringLiteral("EMAILFIRMA"));
    general.EmailHTML = si(f, QStringLiteral("EMAILHTML"));

    // The user's own account, unless the profile says to use the company's.
    if (sesion_.Usuario > 0 && perfil_ && perfil_->AseguraPerfil()
        && entero(perfilUsuario(a.EmpresaCodigo), QStringLiteral("EMAILUSEEMPRESACONFIG")) != 1) {
        // EMAILUSEEMPRESACONFIG must be 1 to keep the company's account; NULL or 0 leads here. The
        // row is read after AseguraPerfil has returned true.
        const QVariantMap u = perfilUsuario(a.EmpresaCodigo);
        TEmailConfig propia = cuenta(u, QStringLiteral("EMAIL"));
        propia.EmailNombre = nombreOUsuario(texto(u, QStringLiteral("EMAILNOMBRE")), propia);
        // The invoice subject and body remain the company's, even when the mail goes out through
        // the user's account.
        propia.EmailFacturaAsunto = general.EmailFacturaAsunto;
        propia.EmailFacturaCuerpo = general.EmailFacturaCuerpo;
        propia.EmailTipoEnvio = texto(u, QStringLiteral("EMAILTIPOENVIO"));
        propia.EmailFirma = texto(u, QStringLiteral("EMAILFIRMA"));
        propia.EmailHTML = si(u, QStringLiteral("EMAILHTML"));
        general = propia;
    }
    a.EmailConfigGeneral = general;

    // Any value but 0 copies the general account, which by now may be the user's own. This test is
    // looser than si, which accepts 1 alone.
    if (entero(f, QStringLiteral("EMAILTRAFICOUSARGENERAL")) != 0) {
        a.EmailConfigTrafico = general;
    } else {
        TEmailConfig c = cuenta(f, QStringLiteral("EMAILTRAFICO"));
        c.EmailNombre = nombreOUsuario(texto(f, QStringLiteral("EMAILCAMBIOSVIAJEDE")), c);
        c.EmailTipoEnvio = texto(f, QStringLiteral("EMAILTRAFICOTIPOENVIO"));
        c.EmailFirma = texto(f, QStringLiteral("EMAILTRAFICOFIRMA"));
        c.EmailHTML = si(f, QStringLiteral("EMAILTRAFICOHTML"));
        a.EmailConfigTrafico = c;
    }
    // The automatic copy is taken before the next line may replace the other one. With general
    // account G and traffic account T, AUTOMATICO leaves T for automatic mail and G for the rest;
    // any other value leaves T in both.
    a.EmailConfigTraficoAutomatico = a.EmailConfigTrafico;
    if (texto(f, QStringLiteral("USOEMAILTRAFICO")) == QLatin1String("AUTOMATICO")) a.EmailConfigTrafico = general;

    if (entero(f, QStringLiteral("EMAILFACTUUSARGENERAL")) != 0) {
        a.EmailConfigFacturacion = general;
    } else {
        TEmailConfig c = cuenta(f, QStringLiteral("EMAILFACTU"));
        c.EmailNombre = nombreOUsuario(texto(f, QStringLiteral("EMAILFACTURADE")), c);
        c.EmailFacturaAsunto = texto(f, QStringLiteral("EMAILFACTURAASUNTO"));
        c.EmailFacturaCuerpo = texto(f, QStringLiteral("EMAILFACTURACUERPO"));
        c.EmailTipoEnvio = texto(f, QStringLiteral("EMAILFACTUTIPOENVIO"));
        c.EmailFirma = texto(f, QStringLiteral("EMAILFACTURAFIRMA"));
        c.EmailHTML = si(f, QStringLiteral("EMAILFACTUHTML"));
        a.EmailConfigFacturacion = c;
    }
    // Same order as for traffic: the copy for automatic mail must be made before AUTOMATICO puts
    // the general account in the other field.
    a.EmailConfigFacturacionAutomatico = a.EmailConfigFacturacion;
    if (texto(f, QStringLiteral("USOEMAILFACTURACION")) == QLatin1String("AUTOMATICO")) a.EmailConfigFacturacion = general;

    sesion_.ActualizaEmpresa(a);
}

bool TEmpresaActual::CargarUsuarioEmpresa(const TSelector& selector)
{
    try {
        // Comes before the loop because it may replace EmpresaCodigo with the user's last company.
        CargaPerfilUsuario(true);
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Error, kErrorConfiguracion + QStringLiteral(" ") + TextoExcepcion(e));
        MensajeError(kErrorConfiguracion, true);
        return false;
    }
    // Each turn ends the method, ends the loop or changes what the next turn does. If company 5
    // fails to load, the code becomes -1 and the next turn opens the chooser; if that loads
    // company 3, the loop ends.
    for (;;) {
        if (EmpresaCodigo < 0) {
            if (!selector || selector(*this) != TEleccion::Elegida) return false;
            // The chooser has already loaded its company when both codes match, so a second load
            // is avoided. Otherwise the next turn loads the code it left, or asks again if that is
            // still negative.
            if (sesion_.EmpresaCodigo() == EmpresaCodigo && EmpresaCodigo >= 0) break;
        } else if (BuscarDatosEmpresa()) {
            break;
        } else {
            // Forces the chooser on the next turn; keeping the code would retry the same failing
            // company for ever.
            EmpresaCodigo = -1;
        }
    }
    try {
        if (principal_) {
            principal_->RefrescaTodo(true);
            principal_->SetDBContext();
        }
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Error, kErrorEmpresa + QStringLiteral(" ") + TextoExcepcion(e));
        MensajeError(kErrorEmpresa, true);
        return false;
    }
    return true;
}

bool TEmpresaActual::SeleccionaEmpresa(int codigo)
{
    // Not restored on failure, so EmpresaCodigo may then differ from the session's company.
    EmpresaCodigo = codigo;
    bool hecho = BuscarDatosEmpresa();
    if (hecho) {
        try {
            if (principal_) principal_->RefrescaTodo(false);
            RefrescarUsuario();
            if (principal_) principal_->SetDBContext();
        } catch (const std::exception& e) {
            RegistraMensaje(NivelRegistro::Error, QStringLiteral("No se pudo cargar la empresa %1: %2").arg(codigo).arg(TextoExcepcion(e)));
            // Joins the path of a failed load, so both cases show the same message below. The
            // reason of this one goes to the log only; UltimoError holds errors from
            // BuscarDatosEmpresa.
            hecho = false;
        }
    }
    if (!hecho) MensajeError(kErrorEmpresa, true);
    return hecho;
}

QList<TEmpresaLista> TEmpresaActual::EmpresasVisibles() const
{
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // Without a user or in msAbierto the query has no filter and no LOGIN parameter, which is why
    // the binding below repeats this test.
    const bool todas = sesion_.Usuario <= 0 || sesion_.ModoSeguridad == TModoSeguridad::msAbierto;
    QString sql = QStringLiteral("SELECT E.CODIGO, E.ABREVIATURA, E.CIF, E.RAZONSOCIAL FROM EMPRESAS E");
    // A company with no permission name is visible to everybody; otherwise the permission must be
    // granted to the user directly or to a group the user belongs to. The clause has to be added
    // before ORDER BY.
    if (!todas)
        sql += QStringLiteral(
            " WHERE E.SEGURIDADPERMISO IS NULL"
            " OR EXISTS (SELECT 1 FROM SEGURIDADUSERACCESS A"
            "   WHERE A.USERNAME = :LOGIN AND A.PERMISSION = E.SEGURIDADPERMISO)"
            " OR EXISTS (SELECT 1 FROM SEGURIDADGROUPACCESS G JOIN SEGURIDADGROUPMEMBERS M ON M.GROUPNAME = G.GROUPNAME"
            "   WHERE M.USERNAME = :LOGIN AND G.PERMISSION = E.SEGURIDADPERMISO)");
    sql += QStringLiteral(" ORDER BY E.CODIGO");
    db::Query q(t, sql);
    if (!todas) {
        QString login = seguridad_ ? seguridad_->LoginName() : QString();
        // The access tables are keyed by login name while the session holds a numeric id, so the
        // name is looked up when the security module is absent or gives none.
        if (login.isEmpty()) {
            db::Query n(t, QStringLiteral("SELECT LOGINNAME FROM SEGURIDADUSERS WHERE USERID = :U"));
            n.bind(QStringLiteral("U"), sesion_.Usuario);
            n.execute();
            if (n.next()) login = n.field(0).asString();
        }
        q.bind(QStringLiteral("LOGIN"), login);
    }
    q.execute();
    QList<TEmpresaLista> lista;
    while (q.next()) {
        TEmpresaLista e;
        // Fields are read by position and must follow the order of the SELECT list.
        e.Codigo = q.field(0).asInt();
        e.Abreviatura = q.field(1).asString();
        e.CIF = q.field(2).asString();
        e.RazonSocial = q.field(3).asString();
        lista.append(e);
    }
    return lista;
}

void TEmpresaActual::GuardaUltimaEmpresa()
{
    // Takes the session's code and not EmpresaCodigo, which can hold a company that was never
    // loaded.
    const int empresa = sesion_.EmpresaCodigo();
    if (empresa < 0) return;
    try {
        platform::Registry user(platform::Registry::Root::CurrentUser);
        // A preference that cannot be opened is logged and does not stop the profile from being
        // updated after it.
        if (user.error().isEmpty())
            user.writeInteger(kClaveEmpresas, QStringLiteral("Codigo"), empresa);
        else
            RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se guarda la última empresa: ") + user.error());
        if (perfil_ && sesion_.Usuario > 0) perfil_->EstableceUltimaEmpresa(empresa);
    } catch (const std::exception& e) {
        // Failing to remember the company is logged and goes no further; the caller is not told.
        RegistraMensaje(NivelRegistro::Error, QStringLiteral("No se guarda la última empresa: ") + TextoExcepcion(e));
    }
}

QString TEmpresaActual::TituloVentana() const
{
    // Read from the session at each call, so a window has to ask again after a change of company.
    return QStringLiteral("Velmora - ") + sesion_.Empresa().EmpresaNombre;
}
