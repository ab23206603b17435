/*
 * Loads one company row with its lookup lists, enforces rules between its settings while it is
 * edited, and writes it back. NuevaEmpresa or ModificarEmpresa must run first: each drops earlier
 * pending changes, opens the row, fills the lists and applies the block rules. Edits fire the
 * handlers set up in defineEmpresa, which keep soloLectura_ and agendaCambiada_ up to date.
 * Guardar posts into the cache, checks sub-accounts and folders, then hands the transaction to
 * escribe, with nueva_ deciding the extra steps of a first save. Passwords pass through
 * SecretStore on their way in and out of the row.
 */
#include "core/DMEmpresa.h"
#include "core/Empresa.h"

#include "base/Currency.h"
#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/RutasDocumentos.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "db/Value.h"
#include "db/RowConflict.h"
#include "platform/SecretStore.h"

namespace {

// Supplies the session to the default constructor. It runs before the delegated constructor does,
// so without a main module the error is thrown and no object is built.
TContextoSesion& sesionPrograma()
{
    if (!DMPrincipal()) throw db::Error(QStringLiteral("No hay conexión con la base de datos."));
    return DMPrincipal()->Contexto();
}

const QString kCodigo = QStringLiteral("CODIGO");

// "Block" settings and the "inform" setting each one forces.
const QList<QPair<QString, QString>>& bloqueos()
{
    // The inform field is first in each pair and the block field second; defineEmpresa and
    // aplicaBloqueos both depend on that order.
    static const QList<QPair<QString, QString>> lista{
        {QStringLiteral("CLIENTESAVISORIESGO"), QStringLiteral("CLIENTESAVISORIESGOBLOQUEAR")},
        {QStringLiteral("CLIENTESAVISOCERTIFICADO"), QStringLiteral("CLIENTESAVISOCERTIFICADOBLOQUEA")},
        {QStringLiteral("TRANSPAVISOCERTIFICADO"), QStringLiteral("TRANSPAVISOCERTIFICADOBLOQUEAR")},
    };
    return lista;
}

// Each name here needs its own case in TiposTareaAgenda. Without one, escribe would bind an empty
// list of task types for it.
const QStringList kCamposAgenda{QStringLiteral("AGENDACOMPARTIRCLIENTES"), QStringLiteral("AGENDACOMPARTIRTRANSPORTISTAS"),
                                QStringLiteral("AGENDACOMPARTIRVEHICULOS"), QStringLiteral("AGENDACOMPARTIRCONDUCTORES")};

// Upper case matters: EsClave and NombreClave convert the field name to upper case before looking
// it up here.
const QStringList kClavesCorreo{
    QStringLiteral("EMAILSMTPCLAVE"),        QStringLiteral("EMAILIMAPCLAVE"),        QStringLiteral("EMAILTRAFICOSMTPCLAVE"),
    QStringLiteral("EMAILTRAFICOIMAPCLAVE"), QStringLiteral("EMAILFACTUSMTPCLAVE"),   QStringLiteral("EMAILFACTUIMAPCLAVE")};

// Closes first, so that the same record set can be loaded again for another company, and then
// fetches all its rows at once.
void abreLista(db::RecordSet& r, db::Connection& c, const QString& sql, const QVariantMap& params = {})
{
    r.close();
    r.setSelectSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) r.setParam(it.key(), it.value());
    r.open(c);
    r.fetchAll();
}

} // namespace

TDMEmpresa::TDMEmpresa(QObject* parent) : TDMEmpresa(sesionPrograma(), parent) {}

// Keeps pointers to the session and its connection without owning them, so both must outlive this
// object. No record set is opened here; that waits until a company is loaded.
TDMEmpresa::TDMEmpresa(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion), conexion_(&sesion.Conexion())
{
    defineEmpresa();
    logTablas_.setSelectSql(QStringLiteral("SELECT CODIGO, TABLA, ACTIVADA FROM LOGTABLAS ORDER BY CODIGO"));
    logTablas_.setUpdateTable(QStringLiteral("LOGTABLAS"), {kCodigo});
    // With cached updates a post stays in memory; escribe sends these rows in the same transaction
    // as the company row.
    logTablas_.setCachedUpdates(true);
    logTablas_.setLabel(QStringLiteral("TABLA"), QStringLiteral("Actividad"));
    // The next code is one above the larger of two maximums: the rows in memory, which may include
    // unsaved ones, and the table, where another user may have added some. With 13 unsaved here
    // and 12 in the table the new row gets 14; with 15 in the table it gets 16.
    logTablas_.onNewRecord([this](db::RecordSet& r) {
        int maximo = 0;
        for (int i = 0; i < r.rowCount(); ++i) maximo = std::max(maximo, r.valueAt(i, r.fieldIndex(kCodigo)).toInt());
        db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
        db::Query q(t, QStringLiteral("SELECT COALESCE(MAX(CODIGO), 0) FROM LOGTABLAS"));
        q.execute();
        if (q.next()) maximo = std::max(maximo, q.field(0).asInt());
        r.setValue(kCodigo, maximo + 1);
        r.setValue(QStringLiteral("ACTIVADA"), 0);
    });
}

TDMEmpresa::~TDMEmpresa() = default;

void TDMEmpresa::defineEmpresa()
{
    empresa_.setSelectSql(QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = :CODIGO"));
    empresa_.setUpdateTable(QStringLiteral("EMPRESAS"), {kCodigo});
    // The date of the last port message is the program's own: no conflict unless changed here.
    db::checkWholeRecord(empresa_, {QStringLiteral("PORTICFECHARECEPCION")});
    empresa_.setCachedUpdates(true);
    // What is left of 100 after the vehicle's and the trailer's shares: 60 and 25 leave 15. Shares
    // that add up to more than 100 give a negative result, which is not refused here. The two
    // fields listed are its inputs.
    empresa_.addCalculatedField({QStringLiteral("ViajePorcentajeRestante"), db::FieldType::Currency, 0, 4},
                                {QStringLiteral("VIAJEPORCENTAJEVEHICULO"), QStringLiteral("VIAJEPORCENTAJEREMOLQUE")},
                                [](const db::RecordSet& r) {
                                    return QVariant::fromValue(Currency::fromInt(100) - r.asCurrency(QStringLiteral("VIAJEPORCENTAJEVEHICULO"))
                                                               - r.asCurrency(QStringLiteral("VIAJEPORCENTAJEREMOLQUE")));
                                });
    // Only the digits 0 to 9: no sign.
    empresa_.onValidate(QStringLiteral("FACCODIGODIGITOSNUMERO"), [](db::RecordSet&, const QVariant& v) {
        // Null passes, so the field can be left without a value.
        if (!v.isNull() && v.toLongLong() < 0) throw db::Refused(QStringLiteral("Sólo se admiten los dígitos del 0 al 9."));
    });
    // Blocking implies informing: the inform box is kept ticked while its block box is.
    for (const auto& par : bloqueos()) {
        // Named copies: clang 14 cannot capture structured bindings in a lambda.
        const QString informar = par.first;
        const QString bloquear = par.second;
        // While the inform field is in soloLectura_, any value other than 1 is refused, null
        // included since it converts to 0. The refusal carries an empty message.
        empresa_.onValidate(informar, [this, informar](db::RecordSet&, const QVariant& v) {
            if (soloLectura_.contains(informar) && v.toInt() != 1) throw db::Refused(QString());
        });
        empresa_.onChange(bloquear, [this, informar, bloquear](db::RecordSet&) { bloquea(informar, bloquear); });
    }
    // Records which sharing settings were touched, so that escribe rewrites the permission of
    // those task types and leaves the others as they are in TAREASTIPOS.
    for (const QString& campo : kCamposAgenda)
        empresa_.onChange(campo, [this, campo](db::RecordSet&) { agendaCambiada_.insert(campo); });
    // The three send-type fields share one signal without arguments, so a receiver cannot tell
    // from it which account changed.
    empresa_.onChange(QStringLiteral("EMAILTIPOENVIO"), [this](db::RecordSet&) { emit OnCambiaEmailTipoEnvio(); });
    empresa_.onChange(QStringLiteral("EMAILTRAFICOTIPOENVIO"), [this](db::RecordSet&) { emit OnCambiaEmailTipoEnvio(); });
    empresa_.onChange(QStringLiteral("EMAILFACTUTIPOENVIO"), [this](db::RecordSet&) { emit OnCambiaEmailTipoEnvio(); });
    empresa_.onChange(QStringLiteral("EMAILTRAFICOUSARGENERAL"), [this](db::RecordSet&) { emit OnCambiaEmailTraficoUsarGeneral(); });
    empresa_.onChange(QStringLiteral("EMAILFACTUUSARGENERAL"), [this](db::RecordSet&) { emit OnCambiaEmailFacturacionUsarGeneral(); });
    empresa_.onChange(QStringLiteral("VIAJECOMISIONMODO"), [this](db::RecordSet&) { emit OnCambiaViajeComisionModo(); });
    empresa_.setLabel(QStringLiteral("ABREVIATURA"), QStringLiteral("Nombre"));
}

// Ticking the block field sets the inform field to 1 and locks it; clearing it lifts the lock but
// leaves the inform field at 1. The value is written only when it differs, so a row that already
// complies is not altered. The signal goes out in both cases, even when the lock did not change,
// so that a form can refresh its boxes after a load.
void TDMEmpresa::bloquea(const QString& informar, const QString& bloquear)
{
    const bool bloqueado = empresa_.value(bloquear).toInt() == 1;
    if (bloqueado) {
        soloLectura_.remove(informar);
        if (empresa_.value(informar).toInt() != 1) empresa_.setValue(informar, 1);
        soloLectura_.insert(informar);
    } else {
        soloLectura_.remove(informar);
    }
    emit SoloLecturaCambiada(informar, bloqueado);
}

// Needed after each load because Cancelar empties soloLectura_. The row must be in edit mode,
// since a stored block of 1 with an inform of 0 is corrected here by writing the inform field.
void TDMEmpresa::aplicaBloqueos()
{
    for (const auto& [informar, bloquear] : bloqueos()) bloquea(informar, bloquear);
}

// The code is not reserved: two users asking at once get the same number, and Guardar settles the
// clash when it writes. An empty table gives 0, so the first company gets code 1.
int TDMEmpresa::MaximoCodigo()
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT COALESCE(MAX(CODIGO), 0) FROM EMPRESAS"));
    q.execute();
    return q.next() ? static_cast<int>(q.field(0).asInt()) : 0;
}

int TDMEmpresa::Codigo() const { return empresa_.value(kCodigo).toInt(); }

void TDMEmpresa::abreListas(int codigo)
{
    db::Connection& c = *conexion_;
    // Bound only to the lists whose SQL names :EMPRESA; the others are shared by all companies.
    const QVariantMap e{{QStringLiteral("EMPRESA"), codigo}};
    abreLista(transportistas_, c, QStringLiteral("SELECT CODIGO, NIF, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"), e);
    abreLista(estados_, c, QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPESTADO ORDER BY NOMBRE"));
    abreLista(permisos_, c, QStringLiteral("SELECT PERMISSION FROM SEGURIDADPERMISSIONS ORDER BY PERMISSION"));
    abreLista(permisosAgenda_, c, QStringLiteral("SELECT PERMISSION FROM SEGURIDADPERMISSIONS WHERE ACTIONTYPE = 100 ORDER BY PERMISSION"));
    abreLista(conceptos_, c, QStringLiteral("SELECT CODIGO, CONCEPTO FROM TIPOCONCEPTO ORDER BY CONCEPTO"));
    abreLista(origenes_, c, QStringLiteral("SELECT DISTINCT ORIGEN FROM DISTANCIASPUERTOVALENCIA ORDER BY ORIGEN"));
    abreLista(incrementos_, c, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOINCREMENTODESCUENTO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"), e);
    abreLista(empresas_, c, QStringLiteral("SELECT CODIGO, RAZONSOCIAL FROM EMPRESAS ORDER BY RAZONSOCIAL"));
    abreLista(formasPago_, c, QStringLiteral("SELECT CODIGO, NOMBRE FROM FORMAPAGO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"), e);
    abreLista(bancos_, c, QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY ENTIDAD"), e);
    abreLista(impuestos_, c, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO ORDER BY NOMBRE"));
    // Its SQL is fixed in the constructor, so reopening is enough. Unsaved changes were already
    // dropped by Cancelar in both callers.
    logTablas_.close();
    logTablas_.open(c);
    logTablas_.fetchAll();
}

// Opens the set for a code above the highest one, which finds no row but gives the table's
// columns, and appends the new row there. Everything stays in memory until Guardar.
void TDMEmpresa::NuevaEmpresa()
{
    Cancelar();
    const int codigo = MaximoCodigo() + 1;
    empresa_.close();
    empresa_.setParam(kCodigo, codigo);
    empresa_.open(*conexion_);
    empresa_.append();
    empresa_.setValue(kCodigo, codigo);
    // Invoices made from trips get line texts from the first day.
    empresa_.setValue(QStringLiteral("EXPRESIONFVLSIMPLE"), QString::fromUtf8(kPlantillaLineaSimple));
    empresa_.setValue(QStringLiteral("EXPRESIONFVLDETALLADA"), QString::fromUtf8(kPlantillaLineaDetallada));
    // Its documents, backups and EDI files under the program's data folder, as the demo's; its
    // suppliers' sub-accounts apart from its carriers'; sub-accounts of nine digits in exports.
    const db::ConnectionParams p = conexion_->params();
    // The database path serves to find the data folder only when the connection names no server;
    // with one, the path belongs to that server and Raiz gets an empty text.
    const TCarpetasEmpresa carpetas = TCarpetasEmpresa::En(TCarpetasEmpresa::Raiz(p.server.isEmpty() ? p.path : QString()));
    empresa_.setValue(QStringLiteral("RUTAIMAGENES"), carpetas.Documentos);
    empresa_.setValue(QStringLiteral("BAKRUTALOCAL"), carpetas.Copias);
    empresa_.setValue(QStringLiteral("BAKRUTAUNC"), carpetas.Copias);
    empresa_.setValue(QStringLiteral("RUTAEDI"), carpetas.EDI);
    // With a prefix of 100000, supplier 7 takes number 100007, clear of carriers coded up to
    // 100000.
    empresa_.setValue(QStringLiteral("CONTAPRIMERASUBCTA400PROV"), kPrefijoProveedores);
    empresa_.setValue(QStringLiteral("EXPORTNIVELDESGLOSE"), 9);
    nueva_ = true;
    agendaCambiada_.clear();
    abreListas(codigo);
    aplicaBloqueos();
}

// The row is put in edit mode before protegeClavesAntiguas and aplicaBloqueos, because both may
// write to it. A code without a row throws before the lists are loaded.
void TDMEmpresa::ModificarEmpresa(int codigo)
{
    Cancelar();
    empresa_.close();
    empresa_.setParam(kCodigo, codigo);
    empresa_.open(*conexion_);
    if (empresa_.isEmpty()) throw EVelmora(QStringLiteral("No existe la empresa %1.").arg(codigo));
    empresa_.edit();
    nueva_ = false;
    agendaCambiada_.clear();
    protegeClavesAntiguas();
    abreListas(codigo);
    aplicaBloqueos();
}

// Checks come before the write, and the cached changes are marked as saved only after the
// transaction has committed. A failure on the way therefore keeps the user's values for another
// try.
void TDMEmpresa::Guardar()
{
    const db::RecordSet::State estado = empresa_.state();
    if (estado == db::RecordSet::State::Edit || estado == db::RecordSet::State::Insert) empresa_.post();
    if (logTablas_.state() == db::RecordSet::State::Edit || logTablas_.state() == db::RecordSet::State::Insert) logTablas_.post();
    // The post above left the row in browse state; a refusal has to return it to edit mode so the
    // user can correct it.
    const auto reedita = [this] {
        if (empresa_.state() == db::RecordSet::State::Browse) empresa_.edit();
    };
    // Compares the prefix being saved with the codes now in the database. A malformed prefix is
    // refused here too, even for a company without carriers or suppliers.
    if (const QString solape = SolapeSubcuentas(*conexion_, Codigo(), empresa_.value(QStringLiteral("CONTAPRIMERASUBCTA400PROV")));
        !solape.isEmpty()) {
        reedita();
        throw db::Refused(solape);
    }
    // A new company's folders are there before it is first loaded.
    if (nueva_) {
        // Takes the folders from the row and not from the defaults, as the user may have changed
        // them since NuevaEmpresa. A folder that cannot be created stops the save before anything
        // reaches the database.
        const auto carpeta = [this](const char* campo) { return empresa_.value(QString::fromLatin1(campo)).toString().trimmed(); };
        try {
            TCarpetasEmpresa{carpeta("RUTAIMAGENES"), carpeta("BAKRUTALOCAL"), carpeta("RUTAEDI")}.Crea();
        } catch (const EVelmora& e) {
            reedita();
            throw db::Refused(e.message());
        }
    }
    // A new company whose code another user took meanwhile takes the next free one.
    for (int intento = 0;; ++intento) {
        try {
            escribe();
            break;
        } catch (const db::Error& e) {
            // Only a duplicate key on a new company is tried again, at most three times after the
            // first attempt. If code 8 was taken meanwhile, MaximoCodigo now returns 8 and the row
            // is written as 9. Any other error, or a fourth clash, goes to the caller.
            if (!nueva_ || !e.isUniqueViolation() || intento >= 3) {
                // Nothing was written: the row goes back to edit mode with the user's values.
                if (empresa_.state() == db::RecordSet::State::Browse) empresa_.edit();
                throw;
            }
            empresa_.setValue(kCodigo, MaximoCodigo() + 1);
            empresa_.post();
        } catch (...) {
            if (empresa_.state() == db::RecordSet::State::Browse) empresa_.edit();
            throw;
        }
    }
    // Read after the loop, so that Guardado carries the code really written, which may differ from
    // the one first shown.
    const int codigo = Codigo();
    empresa_.commitUpdates();
    logTablas_.commitUpdates();
    agendaCambiada_.clear();
    nueva_ = false;
    // The form stays usable after a save: the row goes straight back to edit mode and the block
    // rules are applied to it again.
    empresa_.edit();
    aplicaBloqueos();
    emit Guardado(codigo);
}

// Everything goes through one transaction, committed on the last line; an exception before that
// leaves the cached changes pending for Guardar. The code is read here on each call because a
// retry may have changed it.
void TDMEmpresa::escribe()
{
    const int codigo = Codigo();
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    empresa_.applyUpdates(t);
    logTablas_.applyUpdates(t);
    // A new company can print every document from its first day: a default model per kind.
    if (nueva_) {
        // Runs after applyUpdates so that the company's row already exists in this transaction
        // when the procedure receives its code.
        db::Query m(t, QStringLiteral("EXECUTE PROCEDURE MODELOS_EMPRESA (:EMPRESA)"));
        m.bind(QStringLiteral("EMPRESA"), codigo);
        m.execute();
    }
    for (const QString& campo : kCamposAgenda) {
        if (!agendaCambiada_.contains(campo)) continue;
        // The task types travel as one text parameter, such as "6,14,15", which SPLITSTRING turns
        // into one row per code for the IN.
        db::Query q(t, QStringLiteral("UPDATE TAREASTIPOS SET PERMISO = :PERMISO WHERE EMPRESA = :EMPRESA "
                                      "AND CODIGO IN (SELECT CAST(RESULT AS INTEGER) FROM SPLITSTRING(:CODIGOS))"));
        q.bind(QStringLiteral("PERMISO"), db::valueFromVariant(empresa_.value(campo)));
        q.bind(QStringLiteral("EMPRESA"), codigo);
        q.bind(QStringLiteral("CODIGOS"), TiposTareaAgenda(campo));
        q.execute();
    }
    t.commit();
}

// Compares the whole range of carrier codes with the whole range of prefixed supplier codes, so
// codes falling in gaps of the other range still count as an overlap. A null or blank prefix
// counts as 0; text that is not a whole number, or a negative one, returns a message before any
// query.
QString TDMEmpresa::SolapeSubcuentas(db::Connection& conexion, int empresa, const QVariant& prefijo)
{
    const QString texto = prefijo.isNull() ? QString() : prefijo.toString().trimmed();
    bool numero = true;
    const qlonglong desplazamiento = texto.isEmpty() ? 0 : texto.toLongLong(&numero);
    if (!numero || desplazamiento < 0)
        return QStringLiteral("El prefijo de subcuenta de proveedor debe ser un número entero positivo: \"%1\".").arg(texto);
    db::Transaction t(conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // RDB$DATABASE holds a single row, so the four limits come back together, null where the
    // company has no such records. Creditors are left out, and a null ESACREEDOR counts as a
    // supplier.
    db::Query q(t, QStringLiteral(
        "SELECT (SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = :E), (SELECT MAX(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = :E), "
        "(SELECT MIN(CODIGO) FROM PROVEEDORES WHERE EMPRESA = :E AND COALESCE(ESACREEDOR, 0) = 0), "
        "(SELECT MAX(CODIGO) FROM PROVEEDORES WHERE EMPRESA = :E AND COALESCE(ESACREEDOR, 0) = 0) FROM RDB$DATABASE"));
    q.bind(QStringLiteral("E"), empresa).execute();
    // Without carriers or without suppliers there is nothing to overlap.
    if (!q.next() || q.field(0).isNull() || q.field(2).isNull()) return {};
    const qlonglong t0 = q.field(0).asInt(), t1 = q.field(1).asInt();
    const qlonglong p0 = q.field(2).asInt() + desplazamiento, p1 = q.field(3).asInt() + desplazamiento;
    // The ranges are apart when one starts after the other ends. Carriers 1 to 250 and suppliers 1
    // to 80 with prefix 200 give 201 to 280, which overlaps.
    if (p0 > t1 || p1 < t0) return {};
    // The prefix is subtracted again to show the suppliers' own codes. The suggested one puts the
    // lowest supplier just above the highest carrier: for carriers up to 250 and suppliers from 1
    // it is 250 - 1 + 1 = 250, making the first supplier 251.
    return QStringLiteral("Los transportistas (códigos %1 a %2) y los proveedores (códigos %3 a %4 con el prefijo %5) compartirían "
                          "subcuentas de la cuenta 400, y sus saldos se mezclarían.\r\nIndique en «Prefijo subcta. de proveedor:» "
                          "un prefijo de %6 o más.")
        .arg(t0).arg(t1).arg(p0 - desplazamiento).arg(p1 - desplazamiento).arg(desplazamiento).arg(t1 - (p0 - desplazamiento) + 1);
}

// Two levels are undone: cancel drops the edit in progress and cancelUpdates the changes already
// posted to the cache. Sets not yet open are skipped, so the first load can call it too.
void TDMEmpresa::Cancelar()
{
    if (empresa_.isOpen()) {
        const db::RecordSet::State s = empresa_.state();
        if (s == db::RecordSet::State::Edit || s == db::RecordSet::State::Insert) empresa_.cancel();
        empresa_.cancelUpdates();
    }
    if (logTablas_.isOpen()) {
        const db::RecordSet::State s = logTablas_.state();
        if (s == db::RecordSet::State::Edit || s == db::RecordSet::State::Insert) logTablas_.cancel();
        logTablas_.cancelUpdates();
    }
    agendaCambiada_.clear();
    soloLectura_.clear();
}

void TDMEmpresa::protegeClavesAntiguas()
{
    // Passwords older data holds in the clear (or in the earlier form) are enciphered again;
    // they reach the table when the company is next saved.
    const platform::SecretStore secretos = platform::SecretStore::forMachine();
    // Goes through all the row's columns and picks those EsClave accepts; empty values and those
    // already in the current form are skipped.
    for (const QString& campo : empresa_.fieldNames()) {
        if (!EsClave(campo)) continue;
        const QString guardada = empresa_.value(campo).toString();
        if (guardada.isEmpty() || !platform::SecretStore::isOutdated(guardada)) continue;
        // The try is inside the loop so that one unreadable password does not keep the remaining
        // ones from being renewed.
        try {
            empresa_.setValue(campo, secretos.protect(secretos.reveal(guardada, NombreClave(campo)), NombreClave(campo)));
        } catch (const std::exception&) {
            // A value that cannot be read is left as it is.
        }
    }
}

// Returns the codes as the comma-separated text escribe binds. No code appears under two settings,
// so each task type takes its permission from one of them. Case is ignored, and an unknown field
// gives a null string.
QString TDMEmpresa::TiposTareaAgenda(const QString& campo)
{
    const QString c = campo.toUpper();
    if (c == QLatin1String("AGENDACOMPARTIRCLIENTES")) return QStringLiteral("17");
    if (c == QLatin1String("AGENDACOMPARTIRTRANSPORTISTAS")) return QStringLiteral("6,14,15");
    if (c == QLatin1String("AGENDACOMPARTIRVEHICULOS")) return QStringLiteral("2,3,4,16");
    if (c == QLatin1String("AGENDACOMPARTIRCONDUCTORES")) return QStringLiteral("5,7,8,9,11,12,13");
    return QString();
}

bool TDMEmpresa::EsClave(const QString& campo)
{
    const QString c = campo.toUpper();
    return kClavesCorreo.contains(c) || c == QLatin1String("DOCUMENTOSPDFCLAVE") || c == QLatin1String("ORMELPASSWORD");
}

// Protecting and revealing must use the same name, so changing one here affects passwords already
// stored. EMAILIMAPCLAVE gives "Correo\Clave", while ormelpassword gives "Empresa\ORMELPASSWORD".
QString TDMEmpresa::NombreClave(const QString& campo)
{
    const QString c = campo.toUpper();
    // The mail accounts' passwords are read by the mail sender under its own name.
    if (kClavesCorreo.contains(c)) return QStringLiteral("Correo\\Clave");
    return QStringLiteral("Empresa\\") + c;
}

void TDMEmpresa::EstableceClave(const QString& campo, const QString& clara)
{
    // A form can leave its password box blank to mean unchanged; it follows that a stored password
    // cannot be erased through this method.
    if (clara.isEmpty()) return;
    empresa_.setValue(campo, platform::SecretStore::forMachine().protect(clara, NombreClave(campo)));
}

QString TDMEmpresa::Clave(const QString& campo) const
{
    const QString guardada = empresa_.value(campo).toString();
    if (guardada.isEmpty()) return QString();
    return platform::SecretStore::forMachine().reveal(guardada, NombreClave(campo));
}

QString TDMEmpresa::ScriptBaseDatosRegistro()
{
    // The exception is created first because the triggers name it. The BI triggers number a row
    // from its generator when it comes without a key, and the BUD triggers reject every update or
    // delete, so rows can only be added. LOG_DATA points to its operation through IDLOGOPER, with
    // no foreign key. SET TERM changes the terminator to ^ so that the semicolons inside a trigger
    // body do not end the statement.
    return QStringLiteral(R"(SET SQL DIALECT 3;

CREATE EXCEPTION LOG_EXCEPT 'Error guardando en el registro.';
COMMIT;

CREATE GENERATOR GEN_LOG_DATA_ID;
CREATE TABLE LOG_DATA (
  ID          BIGINT NOT NULL,
  IDLOGOPER   BIGINT NOT NULL,
  COLUMN_NAME VARCHAR(31),
  OLD_VALUE   VARCHAR(2046),
  NEW_VALUE   VARCHAR(2046),
  OLD_BLOB    BLOB SUB_TYPE 0 SEGMENT SIZE 80,
  NEW_BLOB    BLOB SUB_TYPE 0 SEGMENT SIZE 80,
  CONSTRAINT PK_LOG_DATA PRIMARY KEY (ID)
);
CREATE INDEX IDX_LOG_DATA_COLUNA_IDOPER ON LOG_DATA (COLUMN_NAME, IDLOGOPER);
SET TERM ^ ;
CREATE TRIGGER LOG_DATA_BI FOR LOG_DATA ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_LOG_DATA_ID, 1);
END^
CREATE TRIGGER LOG_DATA_BUD FOR LOG_DATA ACTIVE BEFORE UPDATE OR DELETE POSITION 0 AS
BEGIN
  EXCEPTION LOG_EXCEPT 'No se pueden borrar datos de log';
END^
SET TERM ; ^
COMMIT;

CREATE GENERATOR GEN_LOG_OPERATIONS_ID;
CREATE TABLE LOG_OPERATIONS (
  IDLOGOPER        BIGINT NOT NULL,
  TABLE_NAME       VARCHAR(31) NOT NULL,
  OPERATION        CHAR(1) NOT NULL,
  USER_ID          INTEGER,
  SYSTIME          TIMESTAMP DEFAULT CURRENT_TIMESTAMP(0),
  TRANSACTIONID    INTEGER,
  CLIENT_ADDRESS   VARCHAR(255),
  NETWORK_PROTOCOL VARCHAR(255),
  TR_ISOLATION     VARCHAR(255),
  PK1 VARCHAR(50),
  PK2 VARCHAR(50),
  PK3 VARCHAR(50),
  PK4 VARCHAR(50),
  PK5 VARCHAR(50),
  CONSTRAINT PK_LOG_OPERATIONS PRIMARY KEY (IDLOGOPER)
);
CREATE INDEX LOG_OPERATIONS_DATAHORA ON LOG_OPERATIONS (SYSTIME);
CREATE INDEX LOG_OPERATIONS_TABELA ON LOG_OPERATIONS (TABLE_NAME);
SET TERM ^ ;
CREATE TRIGGER LOG_OPERATIONS_BI FOR LOG_OPERATIONS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.IDLOGOPER IS NULL) THEN NEW.IDLOGOPER = GEN_ID(GEN_LOG_OPERATIONS_ID, 1);
END^
CREATE TRIGGER LOG_OPERATIONS_BUD FOR LOG_OPERATIONS ACTIVE BEFORE UPDATE OR DELETE POSITION 0 AS
BEGIN
  EXCEPTION LOG_EXCEPT 'No se pueden borrar datos de log';
END^
SET TERM ; ^
COMMIT;
)");
}

// Uses the path in the row being edited, saved or not, and a connection of its own, so the
// company's connection is not touched.
void TDMEmpresa::CreaBaseDatosRegistro(const db::ConnectionParams& servidor)
{
    const QString ruta = empresa_.value(QStringLiteral("LOGBDPATH")).toString().trimmed();
    if (ruta.isEmpty()) throw EVelmora(QStringLiteral("No se ha indicado la ruta de la base de datos de registro."));
    db::ConnectionParams p = servidor;
    p.path = ruta;
    // Matches the SET SQL DIALECT 3 that opens the script.
    p.dialect = 3;
    // Creation and opening stay outside the try: if either throws, dropDatabase is not reached, so
    // a database this call did not create is not dropped.
    db::Connection::createDatabase(p);
    db::Connection log;
    log.open(p);
    try {
        db::ScriptRunner::run(log, ScriptBaseDatosRegistro());
    } catch (...) {
        // A database without its tables is not left behind.
        try {
            log.dropDatabase();
        } catch (const std::exception&) {
            // When the drop fails the connection is at least closed, and the drop's own error is
            // discarded.
            log.close();
        }
        // Rethrows the script's error, which is the one the caller needs, and not the one from the
        // drop.
        throw;
    }
    log.close();
}
