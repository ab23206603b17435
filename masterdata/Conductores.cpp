/*
 * Keeps one driver of the current company open for editing, along with the driver list, the search
 * and the vehicles of the driver's haulier. Rules installed by the constructor react to field
 * changes: they fill derived dates, reload the vehicles and write agenda reminders in the same
 * transaction that later saves the record. Guardar posts the record, then guarda applies it,
 * stages the pending photo, commits and notifies the rest of the program. The photo is held
 * outside the record set, so saving, cancelling and detecting changes each handle it separately.
 */
#include "masterdata/Conductores.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cstdio>

#include "base/Excepciones.h"
#include "base/Reloj.h"
#include "base/UtilidadesDigitosControl.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"
#include "masterdata/Agenda.h"
#include "masterdata/AvisosMaestros.h"
#include "masterdata/ReglasTerceros.h"

namespace masterdata {

namespace {

bool enEdicion(const db::RecordSet& r) { return r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert; }

// Which company setting lets a reminder through: Siempre needs none, Carnets needs
// EmpresaAgendaCarnetsConductores and Tacografos needs EmpresaAgendaTacografos. The contract
// reminder follows the Carnets setting and the review reminder the Tacografos one.
enum class Condicion { Siempre, Carnets, Tacografos };

// Ties a date column of the driver to its agenda task. A null dato means that the subject has a
// single placeholder, taken by the name; otherwise it must have two.
struct Recordatorio {
    const char* campo;
    int tipo;
    const char* asunto; // %1 the column below (when any), then the driver's name
    const char* dato;
    Condicion condicion;
};

// Both the rule installation and agenda() read this table, so a new entry here gets its change
// handler and its reminder together. Each column appears once, because agenda() stops at the first
// match.
const QList<Recordatorio>& recordatorios()
{
    static const QList<Recordatorio> r = {
        {"FECHACADUCACARNET", TipoTareaAgenda::CarnetConductor, "Caduca carnet %1 de %2", "TIPOCARNET1", Condicion::Siempre},
        {"CADUCIDADCAP", TipoTareaAgenda::CapConductor, "Caduca CAP %1 de %2", "TIPOCAP", Condicion::Carnets},
        {"TACOGRAFOCADUCIDAD", TipoTareaAgenda::TacografoConductor, "Caduca tarjeta de tacógrafo %1 de %2", "TACOGRAFONUMERO",
         Condicion::Tacografos},
        {"TACOGRAFOPROXIMADESCARGA", TipoTareaAgenda::DescargaTacografo, "Descarga de tarjeta de tacógrafo %1 de %2", "TACOGRAFONUMERO",
         Condicion::Tacografos},
        {"CADUCIDADCARNET2", TipoTareaAgenda::Carnet2Conductor, "Caduca carnet %1 de %2", "TIPOCARNET2", Condicion::Carnets},
        {"CADUCIDADCARNET3", TipoTareaAgenda::Carnet3Conductor, "Caduca carnet %1 de %2", "TIPOCARNET3", Condicion::Carnets},
        {"VENCIMIENTOCONTRATO", TipoTareaAgenda::ContratoConductor, "Vence contrato de %1", nullptr, Condicion::Carnets},
        {"REVISIONPROXIMA", TipoTareaAgenda::RevisionConductor, "Revisión de %1", nullptr, Condicion::Tacografos}};
    return r;
}

// In SQL, joining text to a NULL gives NULL, so without COALESCE one missing surname would blank
// the whole name. Queries that use this must give CONDUCTORES the alias C.
const QString kNombreCompleto = QStringLiteral(
    "TRIM(COALESCE(C.NOMBRE, '') || ' ' || COALESCE(C.APELLIDO1, '') || ' ' || COALESCE(C.APELLIDO2, ''))");

} // namespace

// The folder must already end in its separator, since none is added. Company 3 and driver 45 give
// "0030045.jpg"; the widths are minimums, so driver 12345 gives "00312345.jpg". The numbers are
// placed in the file name before it is joined to the folder, so a percent sign in the folder is
// left alone.
QString FicheroImagenConductor(const QString& carpeta, int empresa, int conductor)
{
    return carpeta + QStringLiteral("%1%2.jpg").arg(empresa, 3, 10, QLatin1Char('0')).arg(conductor, 4, 10, QLatin1Char('0'));
}

TDMConductores::TDMConductores(TContextoSesion& sesion, QObject* parent)
    : ModuloTercero(sesion, parent)
{
    PreparaRegistro(conductor_, QStringLiteral("CONDUCTORES"));
    // One query serves both lists, with 0 for tractors and 1 for trailers. A vehicle sold today is
    // already left out, one with a later sale date stays, and one whose type is not in
    // TIPOVEHICULO drops out through the inner join.
    const QString vehiculos = QStringLiteral(
        "SELECT V.CODIGO, V.MATRICULA, V.TIPO FROM VEHICULOS V JOIN TIPOVEHICULO T ON T.NOMBRE = V.TIPO "
        "WHERE V.EMPRESA = :EMPRESA AND V.CODTRANSPORTISTA = :TRANSPORTISTA AND COALESCE(T.REMOLQUE, 0) = %1 "
        "AND (V.FECHAVENTA IS NULL OR CAST(V.FECHAVENTA AS DATE) > CAST(:HOY AS DATE)) ORDER BY V.MATRICULA");
    tractores_.setSelectSql(vehiculos.arg(0));
    remolques_.setSelectSql(vehiculos.arg(1));
    lista_.setSelectSql(QStringLiteral(
        "SELECT C.*, %1 AS NOMCOMP, T.NOMBRE AS NOMTRANS, V.MATRICULA AS MATRICULAVEHICULO, R.MATRICULA AS MATRICULAREMOLQUE, "
        "TC.NOMBRE AS TIPOCONTRATONOMBRE FROM CONDUCTORES C LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = C.EMPRESA "
        "AND T.CODIGO = C.CODTRANSPORTISTA LEFT JOIN VEHICULOS V ON V.EMPRESA = C.EMPRESA AND V.CODIGO = C.VEHICULO "
        "LEFT JOIN VEHICULOS R ON R.EMPRESA = C.EMPRESA AND R.CODIGO = C.REMOLQUE "
        "LEFT JOIN TIPOCONTRATO TC ON TC.EMPRESA = C.EMPRESA AND TC.CODIGO = C.TIPOCONTRATO "
        "WHERE C.EMPRESA = :EMPRESA AND (CAST(:TODOS AS INTEGER) = 1 OR C.FECHADEBAJA IS NULL OR C.FECHADEBAJA > CAST(:HOY AS DATE)) "
        "ORDER BY C.EMPRESA, C.CODIGO").arg(kNombreCompleto));
    const QList<QPair<const char*, const char*>> etiquetas = {
        {"CODIGO", "Código"}, {"NIF", "NIF"}, {"NOMCOMP", "Nombre"}, {"LOCALIDAD", "Localidad"}, {"TELEFONO", "Teléfono"},
        {"MOVIL", "Móvil"}, {"NOMTRANS", "Transportista"}, {"FECHACADUCACARNET", "Caducidad carnet"},
        {"CADUCIDADCAP", "Caducidad CAP"}, {"TACOGRAFOPROXIMADESCARGA", "Próxima descarga"}, {"REVISIONPROXIMA", "Próxima revisión"},
        {"MATRICULAVEHICULO", "Vehículo"}, {"MATRICULAREMOLQUE", "Remolque"}, {"TIPOCONTRATONOMBRE", "Tipo de contrato"}};
    // The column names are plain ASCII, but the labels carry accents and have to be read as UTF-8.
    for (const auto& [c, e] : etiquetas) lista_.setLabel(QString::fromLatin1(c), QString::fromUtf8(e));
    instalaReglas();
}

TDMConductores::~TDMConductores()
{
    for (db::RecordSet* r : {&conductor_, &tractores_, &remolques_, &lista_, &busqueda_}) r->close();
}

int TDMConductores::Empresa() const { return sesion_->EmpresaCodigo(); }

QString TDMConductores::nombre() const
{
    QStringList partes;
    for (const char* c : {"NOMBRE", "APELLIDO1", "APELLIDO2"}) partes << conductor_.asString(QString::fromLatin1(c));
    return partes.join(QLatin1Char(' ')).trimmed();
}

void TDMConductores::instalaReglas()
{
    db::RecordSet& c = conductor_;
    c.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    c.addCalculatedField({QStringLiteral("NOMCOMP"), db::FieldType::String, 760},
                         {QStringLiteral("NOMBRE"), QStringLiteral("APELLIDO1"), QStringLiteral("APELLIDO2")}, [](const db::RecordSet& r) {
                             return QVariant((r.asString(QStringLiteral("NOMBRE")) + QLatin1Char(' ') + r.asString(QStringLiteral("APELLIDO1"))
                                              + QLatin1Char(' ') + r.asString(QStringLiteral("APELLIDO2"))).trimmed());
                         });
    // The number is only a proposal taken from the highest code visible now. Nothing reserves it,
    // so another user can store the same one first; Guardar reports that case.
    c.onNewRecord([this](db::RecordSet& r) {
        r.setValue(QStringLiteral("EMPRESA"), Empresa());
        r.setValue(QStringLiteral("CODIGO"), EnteroConsulta(*transaction_, QStringLiteral("SELECT MAX(CODIGO) FROM CONDUCTORES WHERE EMPRESA = :E"),
                                                            {{QStringLiteral("E"), Empresa()}}) + 1);
    });
    sigueCodigo(c);
    avisaNif(c, QStringLiteral("SELECT C.CODIGO, %1 FROM CONDUCTORES C WHERE C.EMPRESA = :EMPRESA AND C.NIF = :NIF ORDER BY C.CODIGO")
                    .arg(kNombreCompleto),
             {}, QStringLiteral("conductor"), true, false);
    // The vehicle and trailer are chosen among those of the haulier, so the old choices are
    // cleared before the lists are reloaded for the new one.
    c.onChange(QStringLiteral("CODTRANSPORTISTA"), [this](db::RecordSet& r) {
        r.clear(QStringLiteral("VEHICULO"));
        r.clear(QStringLiteral("REMOLQUE"));
        abreVehiculos();
    });
    c.onChange(QStringLiteral("TACOGRAFOULTIMADESCARGA"), [this](db::RecordSet& r) {
        const int dias = sesion_->Empresa().EmpresaTacografoTarjetaDescargaDias;
        const QDate d = r.asDate(QStringLiteral("TACOGRAFOULTIMADESCARGA"));
        // Zero days turns the proposal off, and an emptied download date leaves the next one as it
        // was. With 28 days set, a download on 1 March proposes 29 March.
        if (dias != 0 && d.isValid()) r.setValue(QStringLiteral("TACOGRAFOPROXIMADESCARGA"), d.addDays(dias));
    });
    c.onChange(QStringLiteral("REVISIONULTIMA"), [](db::RecordSet& r) {
        const QDate d = r.asDate(QStringLiteral("REVISIONULTIMA"));
        // Qt moves to the last valid day of the month when needed: a review on 29 February 2024
        // proposes 28 February 2025.
        if (d.isValid()) r.setValue(QStringLiteral("REVISIONPROXIMA"), d.addMonths(12));
    });
    for (const Recordatorio& rec : recordatorios()) {
        const QString campo = QString::fromLatin1(rec.campo);
        // The column name is captured by value because the loop variable is gone when the handler
        // runs. The reminder is therefore handled as soon as the date changes, not when the driver
        // is saved.
        c.onChange(campo, [this, campo](db::RecordSet&) { agenda(campo); });
    }
    c.onChange(QStringLiteral("FECHADEBAJA"), [this](db::RecordSet& r) {
        const QDate d = r.asDate(QStringLiteral("FECHADEBAJA"));
        if (!d.isValid()) return;
        // Answering no leaves the tasks alone but keeps the leaving date just entered. Clearing
        // the date asks nothing and reopens no task.
        if (!MensajePregunta(QStringLiteral("¿Desea marcar como terminadas todas las tareas relacionadas con el conductor?"), 1, true))
            return;
        AgendaEnTransaccion(*sesion_, *transaction_)
            .BajaElementoAgenda(QStringLiteral("CONDUCTOR"), r.value(QStringLiteral("CODIGO")).toInt(), d);
    });
    // Blank text is stored as NULL; other text is kept exactly as typed, outer spaces included.
    for (const char* f : {"OBSERVACIONES", "EMAIL"})
        c.onSetText(QString::fromLatin1(f), [](db::RecordSet&, const QString& t) { return t.trimmed().isEmpty() ? QVariant() : QVariant(t); });
    // A blank IBAN is accepted, so the account is optional; a filled one must pass validation or
    // the exception stops the post. A save marked sinComprobar skips the check.
    c.onBeforePost([this](db::RecordSet& r) {
        if (ficha_.sinComprobar) return;
        const QString iban = r.asString(QStringLiteral("IBAN")).trimmed();
        if (!iban.isEmpty() && !ValidaIBAN(iban)) throw db::Refused(QStringLiteral("El IBAN introducido no es válido."));
    });
    // The domestic parts are padded with zeros to their width before the IBAN is worked out.
    for (const auto& [campo, ancho] : {std::pair{"CODENTIDAD", 4}, std::pair{"CODOFICINA", 4}, std::pair{"CODDC", 2}}) {
        const QString f = QString::fromLatin1(campo);
        const int n = ancho;
        c.onChange(f, [f, n](db::RecordSet& r) {
            // Bank "12" becomes "0012" and control digits "5" become "05". An empty part stays
            // empty instead of turning into zeros, and a padded value no longer meets the
            // condition, so running the handler again changes nothing.
            const QString v = r.asString(f);
            if (!v.isEmpty() && v.size() < n) r.setValue(f, v.rightJustified(n, QLatin1Char('0')));
        });
    }
    iban_ = std::make_unique<SincronizaIban>(conductor_);
}

// Finds the reminder of the changed column, checks the company setting that governs it and passes
// the date on to the agenda, even when it is empty. It works on the module's transaction, so the
// task and the driver are committed together.
void TDMConductores::agenda(const QString& campo)
{
    const TAjustesEmpresa& e = sesion_->Empresa();
    for (const Recordatorio& rec : recordatorios()) {
        if (campo != QLatin1String(rec.campo)) continue;
        if ((rec.condicion == Condicion::Carnets && !e.EmpresaAgendaCarnetsConductores)
            || (rec.condicion == Condicion::Tacografos && !e.EmpresaAgendaTacografos))
            return;
        // Both values are replaced in one call, so a "%2" inside the first is not taken for a
        // placeholder. With CADUCIDADCAP the subject is "Caduca CAP ", the text of TIPOCAP, " de "
        // and the name, as they stand at this moment.
        const QString asunto = rec.dato ? QString::fromUtf8(rec.asunto).arg(conductor_.asString(QString::fromLatin1(rec.dato)), nombre())
                                        : QString::fromUtf8(rec.asunto).arg(nombre());
        AgendaEnTransaccion(*sesion_, *transaction_)
            .ActualizaAgenda(QStringLiteral("CONDUCTOR"), rec.tipo, conductor_.asDate(campo),
                             conductor_.value(QStringLiteral("CODIGO")).toInt(), 0, asunto, QString());
        return;
    }
}

void TDMConductores::abreVehiculos()
{
    AbreHijos(*transaction_, {&tractores_, &remolques_},
              {{QStringLiteral("EMPRESA"), Empresa()},
               {QStringLiteral("TRANSPORTISTA"), conductor_.value(QStringLiteral("CODTRANSPORTISTA"))}});
}

void TDMConductores::AbreLista(bool todos)
{
    AbreHijos(*transaction_, {&lista_}, {{QStringLiteral("EMPRESA"), Empresa()}, {QStringLiteral("TODOS"), todos ? 1 : 0}});
}

void TDMConductores::Nuevo() { nuevoRegistro(); }

bool TDMConductores::Modifica(int codigo) { return abreRegistro(codigo, true); }

// A new photo changes no column, so it has to be tested on its own. Clearing the byte array makes
// it null again, which is how saving and cancelling end the pending state.
bool TDMConductores::HayCambios() const { return HayCambiosEn({&conductor_}) || !foto_.isNull(); }

QString TDMConductores::FicheroImagen() const
{
    const QString carpeta = sesion_->Empresa().RutaDocumentosConductores;
    // An empty path means that no photo folder is configured or no driver is open, and callers
    // must test for it.
    if (carpeta.isEmpty() || !conductor_.isOpen()) return {};
    return FicheroImagenConductor(carpeta, conductor_.value(QStringLiteral("EMPRESA")).toInt(),
                                  conductor_.value(QStringLiteral("CODIGO")).toInt());
}

// Order matters here: the row is applied first so that a refused one stops the save before any
// file is written, and the photo's final rename is registered before the commit that triggers it.
void TDMConductores::guarda()
{
    db::Transaction& t = *transaction_;
    if (enEdicion(conductor_)) conductor_.post();
    conductor_.applyChanges(t);
    // The photo is written whole beside its name and takes it only when the driver commits.
    if (!foto_.isNull() && !ficha_.sinComprobar) {
        const QString destino = FicheroImagen();
        const QString carpeta = QFileInfo(destino).absolutePath();
        if (destino.isEmpty() || !QDir().mkpath(carpeta) || !QFileInfo(carpeta).isDir()) {
            // A missing folder does not stop the save: the driver is stored without the new photo.
            MensajeError(QStringLiteral("No se pudo encontrar la carpeta destino de la imagen"));
        } else {
            // The temporary file sits in the destination folder, so the later rename stays within
            // one file system and needs no copy.
            QTemporaryFile temporal(carpeta + QStringLiteral("/.foto-XXXXXX.jpg"));
            // The object is destroyed at the end of this block, before the commit; with automatic
            // removal it would take the file with it.
            temporal.setAutoRemove(false);
            const bool escrito = temporal.open() && temporal.write(foto_) == foto_.size() && temporal.flush();
            const QString nombreTemporal = temporal.fileName();
            const QString error = temporal.errorString();
            temporal.close();
            if (!escrito) {
                QFile::remove(nombreTemporal);
                // A short or failed write removes the partial file and leaves before the commit,
                // so the driver is not saved either.
                throw EVelmora(QStringLiteral("Error: ") + error);
            }
            // The paths are captured by value because this runs after the block has ended. After a
            // rollback or a failed rename the temporary file is removed and the existing photo
            // stays. On POSIX systems std::rename replaces an existing destination, which
            // QFile::rename refuses to do.
            t.onEnd([nombreTemporal, destino](bool confirmado) {
                if (!confirmado || std::rename(QFile::encodeName(nombreTemporal).constData(), QFile::encodeName(destino).constData()) != 0)
                    QFile::remove(nombreTemporal);
            });
        }
    }
    // The retaining commit keeps the transaction context, so the driver stays open for more
    // editing.
    t.commitRetaining();
    // This must follow the commit: an exception there skips it, so the changes stay pending for
    // another try.
    conductor_.commitUpdates();
    // A save without checks did not write the photo, so it stays pending for the next full save.
    if (!ficha_.sinComprobar) foto_.clear();
    ficha_.guardada(conductor_);
    const int codigo = conductor_.value(QStringLiteral("CODIGO")).toInt();
    // The main module may not exist, so its refresh is optional; the notice after it is sent in
    // either case.
    if (TDMPrincipal* dm = DMPrincipal()) dm->RefrescaConductores();
    emit TAvisosMaestros::De(*sesion_).ConductorGuardado(codigo);
    emit Guardado(codigo);
}

bool TDMConductores::Guardar()
{
    // Posting is handed over as a step of its own, ahead of guarda, which posts again only if the
    // record is still being edited. The last two functions classify the error and choose its
    // message.
    return guardaConMarca(
        QStringLiteral("GUARDACONDUCTOR"),
        [this] {
            if (enEdicion(conductor_)) conductor_.post();
        },
        [this] { guarda(); },
        // The reminders written during the edit stay with it unless the transaction is lost.
        [](const db::Error& e) { return e.isUniqueViolation() || e.isValidation(); },
        [](const db::Error& e) {
            // Two users creating drivers at once can be offered the same highest code plus one;
            // the second to save ends up here.
            if (e.isUniqueViolation())
                MensajeAviso(QStringLiteral("El código de conductor asignado ha sido utilizado."), true);
            else if (db::isChangedByOtherUser(e))
                MensajeAviso(TextoErrorBaseDatos(e), true);
            else if (e.isValidation())
                MensajeAviso(QStringLiteral("Debe indicar obligatoriamente nombre, apellidos, NIF, teléfono y transportista al que "
                                            "pertenece el conductor."),
                             true);
            else
                MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        });
}

void TDMConductores::Cancelar()
{
    // DescartaCambios receives only the record set, so without this line the photo would survive
    // and be stored with a later save.
    foto_.clear();
    DescartaCambios(*transaction_, {&conductor_}, true);
}

int TDMConductores::Viajes(int codigo)
{
    // A transaction of its own leaves the edit in progress alone and counts only trips already
    // committed.
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    return EnteroConsulta(t, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = :E AND CODCONDUCTOR = :C"),
                          {{QStringLiteral("E"), Empresa()}, {QStringLiteral("C"), codigo}});
}

bool TDMConductores::Elimina(int codigo)
{
    if (!eliminaConHijos({{QStringLiteral("CONDUCTORES"), QStringLiteral("CODIGO")}}, codigo)) return false;
    if (TDMPrincipal* dm = DMPrincipal()) dm->RefrescaConductores();
    // Deleting sends the same notice as saving, so receivers must cope with a code that no longer
    // exists.
    emit TAvisosMaestros::De(*sesion_).ConductorGuardado(codigo);
    return true;
}

QString TDMConductores::GetCorreo(const QVariant& empresa, const QVariant& conductor)
{
    // No driver gives an empty address without a query, the same result as a driver that is not
    // found. The company comes from the caller, not from Empresa().
    if (EsVacio(conductor)) return {};
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT EMAIL FROM CONDUCTORES WHERE EMPRESA = :E AND CODIGO = :C"));
    q.bindVariant(QStringLiteral("E"), empresa);
    q.bindVariant(QStringLiteral("C"), conductor);
    q.execute();
    return q.next() ? q.field(0).asString() : QString();
}

int TDMConductores::CopiarConductor(int codigo, int empresaDestino, int transportistaDestino, int codigoNuevo, db::Transaction* t)
{
    // The haulier is replaced by the destination's, and the contract type is emptied because its
    // codes belong to a company. The review dates are emptied too, so the copy starts without
    // them.
    return CopiaFicha(*sesion_, t, QStringLiteral("CONDUCTORES"), Empresa(), codigo, empresaDestino, codigoNuevo,
                      {{QStringLiteral("CODTRANSPORTISTA"), transportistaDestino}, {QStringLiteral("TIPOCONTRATO"), QVariant()},
                       {QStringLiteral("REVISIONULTIMA"), QVariant()}, {QStringLiteral("REVISIONPROXIMA"), QVariant()}});
}

bool TDMConductores::Busca(BusquedaConductor tipo, const QString& texto)
{
    // Closed before the value is checked, so a code that cannot be used leaves no earlier results
    // on show.
    busqueda_.close();
    const QString valor = texto.trimmed();
    QString condicion;
    QVariant parametro = valor;
    if (tipo == BusquedaConductor::Codigo) {
        if (!CodigoBusqueda(valor, parametro)) return false;
        condicion = QStringLiteral(" AND C.CODIGO = :VALOR");
    } else if (tipo == BusquedaConductor::Nif) {
        condicion = ContieneBusqueda(QStringLiteral("C.NIF"));
    } else if (tipo == BusquedaConductor::Telefono) {
        condicion = ContieneBusqueda(QStringLiteral("C.TELEFONO"));
    } else {
        // The typed text must lie within one of the three columns: a first name and a surname
        // typed together match only if a single column holds both.
        condicion = QStringLiteral(" AND (UPPER(C.NOMBRE) CONTAINING UPPER(CAST(:VALOR AS VARCHAR(250))) "
                                   "OR UPPER(C.APELLIDO1) CONTAINING UPPER(CAST(:VALOR AS VARCHAR(250))) "
                                   "OR UPPER(C.APELLIDO2) CONTAINING UPPER(CAST(:VALOR AS VARCHAR(250))))");
    }
    // Only fixed SQL fragments are put into the text; what the user typed travels as the VALOR
    // parameter, so quotes in it need no escaping.
    busqueda_.setSelectSql(QStringLiteral("SELECT C.CODIGO, C.NIF, %1 AS NOMBRE, C.TELEFONO, C.EMAIL FROM CONDUCTORES C "
                                          "WHERE C.EMPRESA = :EMPRESA%2 ORDER BY C.NIF").arg(kNombreCompleto, condicion));
    busqueda_.setLabel(QStringLiteral("CODIGO"), QStringLiteral("Codigo"));
    busqueda_.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    busqueda_.setLabel(QStringLiteral("TELEFONO"), QStringLiteral("Teléfono"));
    busqueda_.setParam(QStringLiteral("EMPRESA"), Empresa());
    busqueda_.setParam(QStringLiteral("VALOR"), parametro);
    return AbreBusqueda(busqueda_, *transaction_);
}

} // namespace masterdata
