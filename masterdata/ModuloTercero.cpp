/*
 * Shared base for the records of third parties: opening, saving, copying and deleting them, and
 * the helpers their modules use. A derived module supplies registro, guarda and abreHijos, and the
 * base decides when they run and what happens if they fail. Opening starts with Cancelar, fills
 * the state in ficha_ and then opens the child rows. Saves run in the module's transaction and
 * turn database errors into messages, while copies and deletes go through EnTransaccionPropia,
 * which commits everything or nothing.
 */
#include "masterdata/ModuloTercero.h"

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/RowConflict.h"
#include "db/Transaction.h"
#include "masterdata/ReglasTerceros.h"
#include "masterdata/TarifaCopia.h"
#include "masterdata/Tarifas.h"

namespace masterdata {

namespace {

const QString kErrorGeneral = QStringLiteral("Ha ocurrido un error:\r\n");

// Database errors have their own wording, so the real type of the exception is looked at before
// falling back to the general text.
QString textoDe(const std::exception& e)
{
    const auto* d = dynamic_cast<const db::Error*>(&e);
    return d ? TextoErrorBaseDatos(*d) : TextoExcepcion(e);
}

// MensajeAviso takes the opposite of the deferred flag, and the inversion is kept in this one
// place.
void avisa(const QString& texto, bool diferido) { MensajeAviso(texto, !diferido); }

// A database error of a save that is not renumbered.
void informaError(const db::Error& e, const AvisosGuardado& a)
{
    // The first test that fits decides the message, so special cases come before general ones. The
    // caller's own texts are used only when they are not empty; otherwise the error ends in the
    // general message at the bottom.
    if (e.isLockConflict()) {
        avisa(QStringLiteral("La modificación de este %1 está bloqueada por otro usuario.").arg(a.quien), a.diferidos);
    } else if (db::isChangedByOtherUser(e)) {
        // Another clerk saved the record since it was opened: nothing of it is overwritten.
        avisa(TextoErrorBaseDatos(e), a.diferidos);
    } else if (e.isValidation() && [&] {
                   // A validation error counts as a missing mandatory field only when its text
                   // names one of the caller's columns, compared with case. One that names none of
                   // them goes on to the tests below.
                   const QString texto = e.message() + e.detail();
                   for (const QString& c : a.columnasObligatorias)
                       if (texto.contains(c)) return true;
                   return false;
               }()) {
        avisa(a.textoObligatorios, a.diferidos);
    } else if (e.isForeignKey() && !a.textoRelacionados.isEmpty()) {
        MensajeError(a.textoRelacionados, true);
    } else if (e.isUniqueViolation() && !a.textoCodigoUsado.isEmpty()) {
        MensajeError(a.textoCodigoUsado, true);
    } else {
        MensajeError(kErrorGeneral + TextoErrorBaseDatos(e), true);
    }
}

// Callers may reach this after the transaction has already ended, so only an active one is rolled
// back.
void deshace(db::Transaction& t)
{
    if (t.isActive()) t.rollback();
}

// Runs `guarda`: true when it went through; a refusal is told, a database error handed to `error`.
bool intenta(const std::function<void()>& guarda, const std::function<void(const db::Error&)>& error)
{
    // Only refusals and database errors are handled; any other exception goes on to the caller. A
    // refusal does not run the error function, so undoing the work in that case is up to the
    // caller.
    try {
        guarda();
        return true;
    } catch (const db::Refused& e) {
        if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
    } catch (const db::Error& e) {
        error(e);
    }
    return false;
}

} // namespace

// A code of 0 and an empty NIF mean that nothing is stored yet. sinComprobar is not touched.
void EstadoFicha::nueva()
{
    codigoInicial = 0;
    nifInicial.clear();
    guardado = false;
}

void EstadoFicha::guardada(const db::RecordSet& r)
{
    codigoInicial = r.value(QStringLiteral("CODIGO")).toInt();
    // Trimmed in the same way as in avisaNif, which compares the two; otherwise blanks alone would
    // look like a changed NIF.
    nifInicial = r.asString(QStringLiteral("NIF")).trimmed();
    guardado = true;
}

ModuloTercero::ModuloTercero(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion),
      transaction_(std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, false, false}))
{
}

ModuloTercero::~ModuloTercero() = default;

void ModuloTercero::nuevoRegistro()
{
    // Pending work on the previous record is dropped before its state is cleared.
    Cancelar();
    ficha_.nueva();
    NuevaFicha(registro(), *transaction_, Empresa(), sesion_->Empresa().EmpresaAccionCrearRegistro == 1, ficha_.sinComprobar,
               [this] { guarda(); });
    // The child rows belong to the record, so they are opened once it is in place.
    abreHijos();
}

bool ModuloTercero::abreRegistro(int codigo, bool editar)
{
    Cancelar();
    // If the code is not found, no child rows are opened and the record is not marked as saved.
    if (!ConsultaFicha(registro(), *transaction_, Empresa(), codigo, ficha_.codigoInicial, ficha_.nifInicial)) return false;
    ficha_.guardado = true;
    abreHijos();
    // Editing starts last, when the record and its children are both loaded.
    if (editar) registro().edit();
    return true;
}

void ModuloTercero::sigueCodigo(db::RecordSet& r)
{
    // Announces the new company and code at each change of CODIGO, so listeners can keep rows that
    // carry the key in step.
    r.onChange(QStringLiteral("CODIGO"), [this](db::RecordSet& f) {
        emit CambiaClave(f.value(QStringLiteral("EMPRESA")).toInt(), f.value(QStringLiteral("CODIGO")).toInt());
    });
}

void ModuloTercero::avisaNif(db::RecordSet& r, const QString& consulta, const QVariantMap& parametros, const QString& quien,
                             bool mayusculas, bool control)
{
    // Affects only text that is typed; a value set by code keeps its case.
    if (mayusculas) r.onSetText(QStringLiteral("NIF"), [](db::RecordSet&, const QString& t) { return QVariant(t.toUpper()); });
    r.onChange(QStringLiteral("NIF"), [this, consulta, parametros, quien, control](db::RecordSet& f) {
        const QString nif = f.asString(QStringLiteral("NIF")).trimmed();
        // The warnings are for a user's entry, so they are skipped for an empty NIF, while checks
        // are switched off and when the record is not being edited or inserted.
        if (nif.isEmpty() || ficha_.sinComprobar
            || (f.state() != db::RecordSet::State::Edit && f.state() != db::RecordSet::State::Insert))
            return;
        if (control) AvisaNifIncorrecto(nif, f.asString(QStringLiteral("PAISCODIGO")));
        // Each change starts from a fresh copy of the fixed parameters and adds the current
        // company and NIF.
        QVariantMap p = parametros;
        p.insert(QStringLiteral("EMPRESA"), Empresa());
        p.insert(QStringLiteral("NIF"), nif);
        // The two flags say whether the record is still unsaved and whether the NIF differs from
        // the one it was opened with.
        AvisaNifRepetido(*transaction_, consulta, p, !ficha_.guardado, nif != ficha_.nifInicial, quien);
    });
}

int ModuloTercero::copiaRegistro(const QString& titulo, const QString& tabla, const QString& quien, int codigo, int empresaDestino,
                                 const QVariantMap& cambios, const std::function<void(db::Transaction&, int)>& resto)
{
    // Stays 0 unless the copy is committed, so 0 tells the caller that it failed;
    // EnTransaccionPropia has shown the reason by then.
    int nuevo = 0;
    const bool copiado = EnTransaccionPropia(*sesion_, titulo, [&](db::Transaction& t) {
        CompruebaEmpresaDestino(t, empresaDestino);
        // The new code is one above the highest in the destination company: 42 if that is 41. The
        // number is read in the same transaction that writes the copy.
        nuevo = EnteroConsulta(t, QStringLiteral("SELECT MAX(CODIGO) FROM %1 WHERE EMPRESA = :EMPRESA").arg(tabla),
                               {{QStringLiteral("EMPRESA"), empresaDestino}}) + 1;
        // The key is inserted after the caller's changes, so a company or code among them cannot
        // replace the destination's.
        QVariantMap valores = cambios;
        valores.insert(QStringLiteral("EMPRESA"), empresaDestino);
        valores.insert(QStringLiteral("CODIGO"), nuevo);
        if (const QVariant u = UsuarioDeFicha(*sesion_); u.isValid()) valores.insert(QStringLiteral("USUARIO"), u);
        // A record that is not there is no copy.
        if (CopiaFilas(t, tabla, QStringLiteral("CODIGO"), Empresa(), codigo, valores) == 0)
            throw EVelmora(QStringLiteral("El %1 %2 no existe.").arg(quien).arg(codigo));
        // The rest of the copy shares the transaction, so a failure in it also takes back the
        // record copied above.
        if (resto) resto(t, nuevo);
        return true;
    });
    return copiado ? nuevo : 0;
}

bool ModuloTercero::eliminaConHijos(const QList<QPair<QString, QString>>& tablas, int codigo)
{
    // All the tables are cleared in one transaction: if one deletion fails, none of them stays
    // done.
    return EnTransaccionPropia(*sesion_, kErrorGeneral, [&](db::Transaction& t) {
        BorraFilasTitular(t, tablas, Empresa(), codigo);
        return true;
    });
}

bool ModuloTercero::codigoOcupado(const db::RecordSet& ficha, const QString& tabla)
{
    // guardaTercero calls this after its rollback, so the count shows rows stored by others and
    // not the record's own failed insert.
    return EnteroConsulta(*transaction_, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO").arg(tabla),
                          {{QStringLiteral("EMPRESA"), ficha.value(QStringLiteral("EMPRESA"))},
                           {QStringLiteral("CODIGO"), ficha.value(QStringLiteral("CODIGO"))}})
           > 0;
}

bool ModuloTercero::guardaTercero(const QString& tabla, const AvisosGuardado& avisos,
                                  const std::function<int(db::Transaction&, int)>& siguiente, bool* sinComprobar)
{
    // The save is tried at most twice. The first attempt decides in its error function whether a
    // new code would help; if so, the second runs with that code, and a failure there is final.
    db::RecordSet& ficha = registro();
    bool renumera = false;
    if (intenta([this] { guarda(); },
                [&](const db::Error& e) {
                    // The rollback comes first because codigoOcupado must not see what this save
                    // had written.
                    deshace(*transaction_);
                    // Renumbered only when another user really holds the code of a new record, not
                    // for a child row's clash nor for a record already stored.
                    renumera = e.isUniqueViolation() && !ficha_.guardado && codigoOcupado(ficha, tabla);
                    if (!renumera) informaError(e, avisos);
                }))
        return true;
    // Any other failure has already been told, by intenta or by informaError.
    if (!renumera) return false;
    const bool guardado = intenta(
        [&] {
            // Asks for the next code only now, after the clash, so that it takes the other user's
            // record into account.
            CambiaCodigo(ficha, siguiente(*transaction_, ficha.value(QStringLiteral("EMPRESA")).toInt()), sinComprobar);
            guarda();
        },
        [&](const db::Error& e) {
            // A second clash is not renumbered again; the user gets the message for a used code
            // and can save once more.
            MensajeError(e.isUniqueViolation() && !avisos.textoCodigoUsado.isEmpty() ? avisos.textoCodigoUsado
                                                                                      : kErrorGeneral + TextoErrorBaseDatos(e),
                         true);
        });
    if (!guardado) {
        // Covers refusals as well as database errors, since intenta does not call the error
        // function for a refusal.
        deshace(*transaction_);
        return false;
    }
    // Told only after the save succeeded, so the user never hears of a new code that was not
    // stored.
    MensajeAviso(QStringLiteral("Otro usuario ha creado un %1 con el mismo código. Su código ha sido cambiado.").arg(avisos.quien), true);
    return true;
}

bool ModuloTercero::guardaConMarca(const QString& marca, const std::function<void()>& antes, const std::function<void()>& guarda,
                                   const std::function<bool(const db::Error&)>& parcial,
                                   const std::function<void(const db::Error&)>& informa)
{
    db::Transaction& t = *transaction_;
    // Tells whether the savepoint exists. An error in antes comes before it, and then only a full
    // rollback is possible.
    bool puesta = false;
    try {
        return intenta(
            [&] {
                antes();
                // A savepoint name cannot be a bound parameter, so marca goes into the statement
                // as text and must be a valid identifier chosen by the program.
                db::Query(t, QStringLiteral("SAVEPOINT ") + marca).execute();
                puesta = true;
                guarda();
            },
            [&](const db::Error& e) {
                bool vuelto = false;
                // parcial is asked only when the savepoint is set, and it decides whether the work
                // of antes may be kept.
                if (puesta && parcial(e)) {
                    try {
                        // Undoes what guarda did and keeps what antes did, with the transaction
                        // still active.
                        db::Query(t, QStringLiteral("ROLLBACK TO SAVEPOINT ") + marca).execute();
                        vuelto = true;
                    } catch (const db::Error&) {
                    }
                }
                // If the partial way back was not allowed or itself failed, everything is undone,
                // so no half-done save remains.
                if (!vuelto) deshace(t);
                // The error is reported once the undoing is finished, so informa finds the
                // transaction in its final state.
                informa(e);
            });
    } catch (const EVelmora& e) {
        // Application errors are not handled by intenta as database errors are; they always undo
        // the whole transaction, even after the savepoint.
        deshace(t);
        MensajeError(e.message(), true);
        return false;
    }
}

void PreparaRegistro(db::RecordSet& r, const QString& tabla, const QString& columnas)
{
    // Company and code are the key both for reading and for updating, so columnas should include
    // them.
    r.setSelectSql(QStringLiteral("SELECT %1 FROM %2 WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO").arg(columnas, tabla));
    r.setUpdateTable(tabla, {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
    db::checkWholeRecord(r);
    r.setCachedUpdates(true);
}

void ReglasContactos(db::RecordSet& contactos, const QString& nombreCompleto)
{
    contactos.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    // The full name is worked out from the four columns listed and is not stored.
    contactos.addCalculatedField({nombreCompleto, db::FieldType::String, 1000},
                                 {QStringLiteral("TRATAMIENTO"), QStringLiteral("NOMBRE"), QStringLiteral("APELLIDO1"), QStringLiteral("APELLIDO2")},
                                 NombreCompletoContacto);
    contactos.onBeforePost([](db::RecordSet& r) {
        if (EsVacio(r.value(QStringLiteral("NOMBRE")))) throw db::Refused(QStringLiteral("El campo nombre es obligatorio."));
    });
}

void LiberaContacto(db::RecordSet& contactos, db::RecordSet& titular, const QString& numero, const std::function<void()>& editaTitular)
{
    // The owner is captured by reference and must live as long as this handler, while numero and
    // editaTitular are copied into it.
    contactos.onBeforeDelete([&titular, numero, editaTitular](db::RecordSet& r) {
        const int n = r.value(numero).toInt();
        // One contact can fill several roles. If contact 3 is both the main and the payments
        // contact and 5 the invoicing one, deleting 3 clears the first two and leaves 5.
        for (const char* c : {"CONTACTOPRINCIPAL", "CONTACTOFACTURACION", "CONTACTOPAGOS"}) {
            const QString campo = QString::fromLatin1(c);
            // The null test is needed because a null column reads as 0 and could match a contact
            // without a number.
            if (!titular.isNull(campo) && titular.value(campo).toInt() == n) {
                // The owner must be open for editing before a column is cleared. This runs once
                // for each matching role, so editaTitular has to bear repeated calls.
                editaTitular();
                titular.clear(campo);
            }
        }
    });
}

QList<QPair<QString, QString>> DatosFiscalesObligatorios(const QString& formaPago)
{
    // Each pair holds the column and the words shown for it. The payment column comes from the
    // caller because its name differs between tables.
    return {{QStringLiteral("NIF"), QStringLiteral("NIF")},
            {QStringLiteral("NOMBRE"), QStringLiteral("nombre")},
            {QStringLiteral("RAZONSOCIAL"), QStringLiteral("razón social")},
            {QStringLiteral("DIRECCION"), QStringLiteral("dirección")},
            {QStringLiteral("LOCALIDAD"), QStringLiteral("localidad")},
            {QStringLiteral("PAISCODIGO"), QStringLiteral("país")},
            {QStringLiteral("TELEFONO"), QStringLiteral("teléfono")},
            {QStringLiteral("CONTACTOPRINCIPAL"), QStringLiteral("contacto principal")},
            {QStringLiteral("CLASEIVA"), QStringLiteral("clase de IVA")},
            {QStringLiteral("TIPOIVA"), QStringLiteral("tipo de IVA")},
            {formaPago, QStringLiteral("forma de pago")}};
}

QVariant UsuarioDeFicha(const TContextoSesion& sesion)
{
    // An invalid QVariant means that there is no user to record, either because the session runs
    // in open mode or because its number is negative; copiaRegistro then sets no USUARIO.
    return sesion.ModoSeguridad != TModoSeguridad::msAbierto && sesion.Usuario >= 0 ? QVariant(sesion.Usuario) : QVariant();
}

bool EnTransaccionPropia(TContextoSesion& sesion, const QString& titulo, const std::function<bool(db::Transaction&)>& trabajo)
{
    // Being separate from a module's own transaction, this one can be committed or undone without
    // ending an edit in progress.
    db::Transaction t(sesion.Conexion(), db::Isolation::ReadCommitted);
    try {
        // A false result undoes the work without a message; trabajo is expected to have told the
        // user if there was something to say.
        if (!trabajo(t)) {
            if (t.isActive()) t.rollback();
            return false;
        }
        // The commit is inside the try, so an error raised by it is shown and gives false as well.
        t.commit();
        return true;
    } catch (const std::exception& e) {
        if (t.isActive()) t.rollback();
        MensajeError(titulo + textoDe(e), true);
        return false;
    }
}

void CopiaTarifasTitular(TContextoSesion& sesion, db::Transaction& t, TipoTitular tipo, const QString& tabla, const QString& columna,
                         int empresa, int codigo, int empresaDestino, int nuevo)
{
    // The list is complete before the first copy is made, so tariffs added to the same table by
    // the loop are not copied again.
    const QList<int> cabeceras =
        EnterosConsulta(t, QStringLiteral("SELECT IDTARIFA FROM %1 WHERE EMPRESA = :EMPRESA AND %2 = :CODIGO ORDER BY IDTARIFA").arg(tabla, columna),
                        {{QStringLiteral("EMPRESA"), empresa}, {QStringLiteral("CODIGO"), codigo}});
    TDMTarifasCopiar copia(sesion);
    for (int tarifa : cabeceras) {
        // The source tariff is chosen first and then written for the new holder within the
        // caller's transaction, so the tariffs are committed or undone together with the rest.
        copia.CopiarTarifa(tipo, tarifa, codigo);
        copia.CopiarTarifaEnSilencio(t, empresaDestino, nuevo, tipo);
    }
}

void CompruebaEmpresaDestino(db::Transaction& t, int empresa)
{
    // Zero and negative numbers are rejected without a query. The exception is meant to stop the
    // surrounding work, which EnTransaccionPropia then rolls back.
    if (empresa <= 0
        || EnteroConsulta(t, QStringLiteral("SELECT COUNT(*) FROM EMPRESAS WHERE CODIGO = :E"), {{QStringLiteral("E"), empresa}}) == 0)
        throw EVelmora(QStringLiteral("La empresa de destino no existe."));
}

int CopiaFicha(TContextoSesion& sesion, db::Transaction* t, const QString& tabla, int empresa, int codigo, int empresaDestino,
               int codigoNuevo, const QVariantMap& cambios)
{
    std::unique_ptr<db::Transaction> propia;
    // Without a transaction from the caller the copy uses its own and commits it at the end. With
    // one, nothing is committed here and the caller decides.
    if (!t) {
        propia = std::make_unique<db::Transaction>(sesion.Conexion(), db::Isolation::ReadCommitted);
        t = propia.get();
    }
    // A positive code is used as given; 0 or less asks for the next free one in the destination
    // company.
    if (codigoNuevo <= 0)
        codigoNuevo = EnteroConsulta(*t, QStringLiteral("SELECT MAX(CODIGO) FROM %1 WHERE EMPRESA = :E").arg(tabla),
                                     {{QStringLiteral("E"), empresaDestino}}) + 1;
    QVariantMap valores = cambios;
    valores.insert(QStringLiteral("EMPRESA"), empresaDestino);
    valores.insert(QStringLiteral("CODIGO"), codigoNuevo);
    CopiaFilas(*t, tabla, QStringLiteral("CODIGO"), empresa, codigo, valores);
    if (propia) propia->commit();
    return codigoNuevo;
}

bool CodigoBusqueda(const QString& valor, QVariant& codigo)
{
    bool ok = false;
    // Text such as "12a" fails as a whole and leaves codigo at 0, so the result must be checked
    // before the code is used.
    codigo = valor.toInt(&ok);
    if (!ok) MensajeAviso(QStringLiteral("Debe introducir un valor correcto para realizar la búsqueda."), true);
    return ok;
}

QString ContieneBusqueda(const QString& columna)
{
    // The text starts with AND, so it has to follow an existing WHERE, and the caller must bind
    // :VALOR. CONTAINING finds the value anywhere in the column, and the cast gives the parameter
    // a text type.
    return QStringLiteral(" AND UPPER(%1) CONTAINING UPPER(CAST(:VALOR AS VARCHAR(250)))").arg(columna);
}

bool AbreBusqueda(db::RecordSet& busqueda, db::Transaction& t, bool todas)
{
    try {
        busqueda.open(t);
        // Reading the rows inside the try means that an error raised only while fetching is also
        // shown as a wrong search value.
        if (todas) busqueda.fetchAll();
    } catch (const db::Error&) {
        // Closed so that a failed search does not leave a half-open result behind.
        busqueda.close();
        MensajeAviso(QStringLiteral("Debe introducir un valor correcto para realizar la búsqueda."), true);
        return false;
    }
    return true;
}

} // namespace masterdata
