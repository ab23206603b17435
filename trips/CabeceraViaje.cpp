// Trip header rules on the customer, its contact and references, the loading and unloading
// companies with their branches, and the remarks.
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"
#include "trips/ReglasCabecera.h"
#include "trips/ReglasViaje.h"
#include "base/Reloj.h"

namespace {

QString c(const char* s) { return QString::fromLatin1(s); }

// Accepts a date or a date-time and drops the time; an invalid or null value gives a null date.
QDate fechaDe(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QDate();
    return v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
}

// Invalid, null and zero-length text count as empty. A number 0 or a text of blanks does not, so
// callers for whom 0 means no code test that separately.
bool vacio(const QVariant& v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// Column names of one side of the header, loading or unloading, so that one pair of hooks serves
// both sides. The flag picks the matching catalogue record sets.
struct LadoCabecera {
    bool descarga;
    const char *nombre, *delegacion, *tipoVia, *direccion, *numero, *escalera, *puerta, *telefono, *poblacion, *codPostal,
        *provincia;
};

// Filled by position: the names must follow the order of the struct's members. Town, postcode and
// province do not share the prefix of the other columns, which is why the names are written out in
// full.
const LadoCabecera kOrigen{false, "ORIGENEMPRESANOMBRE", "ORIGENEMPRESADELEGACION", "ORIGENEMPRESATIPOVIA", "ORIGENEMPRESADIRECCION",
                           "ORIGENEMPRESANUMERO", "ORIGENEMPRESAESCALERA", "ORIGENEMPRESAPUERTA", "ORIGENEMPRESATELEFONO", "POBCARGA",
                           "ORIGENCODIGOPOSTAL", "ORIGENPROVINCIA"};
const LadoCabecera kDestino{true, "DESTINOEMPRESANOMBRE", "DESTINOEMPRESADELEGACION", "DESTINOEMPRESATIPOVIA", "DESTINOEMPRESADIRECCION",
                            "DESTINOEMPRESANUMERO", "DESTINOEMPRESAESCALERA", "DESTINOEMPRESAPUERTA", "DESTINOEMPRESATELEFONO",
                            "POBDESCARGA", "DESTINOCODIGOPOSTAL", "DESTINOPROVINCIA"};

// One value read by a code (of the customers' company when `deEmpresa`); null when none.
QVariant datoDe(TDMViajes& dm, const QString& sql, const QVariant& codigo, bool deEmpresa)
{
    // Code 0 means none, and a text that is not a number converts to 0, so neither reaches the
    // database.
    if (vacio(codigo) || codigo.toInt() == 0) return QVariant();
    try {
        db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, sql);
        // Bound only when asked, because the statement must then contain :E. When no separate
        // company is set for customers (0), the session's own company is used.
        if (deEmpresa)
            q.bind(QStringLiteral("E"), dm.Sesion().EmpresaClientesEmpresa() > 0 ? dm.Sesion().EmpresaClientesEmpresa() : dm.Sesion().EmpresaCodigo());
        q.bind(QStringLiteral("C"), codigo.toInt()).execute();
        const QVariant r = q.next() ? q.field(0).asVariant() : QVariant();
        q.close();
        t.commit();
        return r;
    } catch (const std::exception&) {
        // A failed read gives null, so the calculated column stays empty and the row can still be
        // shown.
        return QVariant();
    }
}

} // namespace

// Fills a blank e-mail without asking, asks before replacing a different one, and does nothing
// when the contact has none or the text is already the same.
void EmailDelContacto(db::RecordSet& r, const QString& campo, const QString& email, const QString& pregunta)
{
    if (email.isEmpty()) return;
    if (r.asString(campo).trimmed().isEmpty()) r.setValue(campo, email);
    else if (r.asString(campo) != email && MensajePregunta(pregunta, 1, true)) r.setValue(campo, email);
}

// Puts the header's rules on the record sets as hooks that run later, on each edit. The hooks keep
// references to the module and to the rules object, so both must live as long as the hooks can
// run.
void InstalaCabeceraViaje(TDMViajes& dm, TReglasViaje& reglas)
{
    db::RecordSet& v = dm.Viajes();

    // A blocked customer is refused; the warnings and the risk authorisation come from the main
    // data module.
    v.onValidate(c("CODCLIENTE"), [&dm](db::RecordSet&, const QVariant& nuevo) {
        // Recalculations write fields again without a user choosing a customer, so they raise no
        // warnings; nor can there be any before the main data module exists.
        if (dm.RecalculandoLinea || dm.RecalculandoTodos || !DMPrincipal()) return;
        const int cliente = nuevo.toInt();
        if (cliente <= 0) return;
        bool autorizado = false;
        // True means the customer is refused, and the throw stops the change. The authorisation
        // flag is stored only after that point, so a refused customer leaves the earlier flag as
        // it was.
        if (DMPrincipal()->AvisoClienteTransporte(cliente, autorizado)) throw db::Refused();
        dm.RiesgoAutorizado = autorizado;
    });

    // Customer references: the same reference loading the same day on another trip is named.
    for (const char* campo : {"ORDERCLIENTE", "ORDER2CLIENTE"}) {
        const bool primera = QLatin1String(campo) == QLatin1String("ORDERCLIENTE");
        // The text being validated stands in for its own field and the other reference is read
        // from the row. Entering "B7" as second reference beside a stored "A1" checks the pair
        // "A1", "B7" against the loading date.
        v.onValidate(c(campo), [&dm, primera](db::RecordSet& r, const QVariant& nuevo) {
            if (dm.CambiandoAnoViaje || dm.RecalculandoTodos) return;
            const QString texto = vacio(nuevo) ? QString() : nuevo.toString();
            AvisaReferenciaRepetida(dm, primera ? texto : r.asString(c("ORDERCLIENTE")), primera ? r.asString(c("ORDER2CLIENTE")) : texto,
                                    fechaDe(r.value(c("FECHAESTIMADACARGA"))));
        });
    }

    // The customer contact brings its e-mail.
    v.onChange(c("CLICONTACTO"), [&dm](db::RecordSet& r) {
        const QString contacto = r.asString(c("CLICONTACTO")).trimmed();
        if (contacto.isEmpty()) return;
        QString email;
        try {
            db::RecordSet& contactos = dm.CliContactos();
            // The contact list is loaded on demand, the first time a contact is chosen while it is
            // closed.
            if (!contactos.isOpen()) dm.RefrescaContactosCliente();
            const int nombre = contactos.fieldIndex(c("NOMBRECOMPLETO"));
            const int correo = contactos.fieldIndex(c("EMAIL"));
            // The loop ends at the first e-mail found, not at the first name found: if two
            // contacts share the name and the first has no e-mail, the second one supplies it.
            for (int i = 0; i < contactos.rowCount() && email.isEmpty(); ++i)
                if (contactos.valueAt(i, nombre).toString().trimmed() == contacto) email = contactos.valueAt(i, correo).toString().trimmed();
        } catch (const std::exception&) {
            return;  // a failed look-up counts as no e-mail
        }
        // Kept outside the try block, so a refusal raised while the e-mail is being written
        // reaches the caller and is not taken for a failed look-up.
        EmailDelContacto(r, c("CLICONTACTOEMAIL"), email, QStringLiteral("¿Desea cambiar el e-mail de este transporte por el del contacto?"));
    });

    // Loading and unloading companies of the header: the name brings the only branch, the branch
    // its first address.
    for (const LadoCabecera* lado : {&kOrigen, &kDestino}) {
        const LadoCabecera s = *lado;
        // The catalogue company of this side last found by name.
        auto seleccion = std::make_shared<QPair<int, QString>>(0, QString());
        // The selection is shared by this hook and the branch hook of the same side, and the
        // shared pointer keeps it alive after the installer returns. Each side of the loop has its
        // own.
        v.onChange(c(s.nombre), [&dm, s, seleccion](db::RecordSet& r) {
            // With this setting on, header names do not bring branches or addresses; the branch
            // hook makes the same test.
            if (dm.Empresa().EmpresaViajeGenerarInfoCD) return;
            const QString nombre = r.asString(c(s.nombre));
            db::RecordSet& empresas = s.descarga ? dm.EmpDescarga() : dm.EmpCargaDescarga();
            if (!empresas.isOpen()) dm.RefrescarEmpresasDeCarga();
            int codigo = 0;
            const int iNombre = empresas.fieldIndex(c("NOMBRE")), iCodigo = empresas.fieldIndex(c("CODIGO"));
            // Takes the first catalogue company whose name matches exactly, including case. An
            // empty name matches nothing.
            for (int i = 0; i < empresas.rowCount() && codigo == 0 && !nombre.isEmpty(); ++i)
                if (empresas.valueAt(i, iNombre).toString() == nombre) {
                    codigo = empresas.valueAt(i, iCodigo).toInt();
                    empresas.moveTo(i);
                }
            *seleccion = {codigo, codigo > 0 ? nombre : QString()};
            // A name outside the catalogue is accepted as free text: branch and address stay as
            // they are, and the selection, now 0, keeps the branch hook idle.
            if (codigo <= 0) return;
            dm.AbreLocalidadesEmpresaCarga(s.descarga, codigo);
            // Changing the branch runs the branch hook below, which reads the selection, so the
            // selection has to be stored before this. With no branch or with several, the field is
            // cleared for the user to choose.
            db::RecordSet& delegaciones = s.descarga ? dm.EmpDescargaLocalidades() : dm.EmpCargaDescargaLocalidades();
            // The list names a branch by its branch, else its town: the address look-up takes the same.
            if (delegaciones.rowCount() == 1) r.setValue(c(s.delegacion), delegaciones.valueAt(0, delegaciones.fieldIndex(c("DELEGACION"))));
            else r.clear(c(s.delegacion));
        });
        v.onChange(c(s.delegacion), [&dm, s, seleccion](db::RecordSet& r) {
            if (dm.Empresa().EmpresaViajeGenerarInfoCD) return;
            // Goes on only while the name in the row is still the one the catalogue search found;
            // otherwise the address would come from another company.
            if (seleccion->first <= 0 || r.asString(c(s.nombre)) != seleccion->second) return;
            dm.AbreDireccionesEmpresaCarga(s.descarga, seleccion->first, r.asString(c(s.delegacion)));
            db::RecordSet& d = s.descarga ? dm.EmpDescargaDirecciones() : dm.EmpCargaDescargaDirecciones();
            // A branch without addresses leaves the header's address untouched.
            if (d.rowCount() == 0) return;
            auto toma = [&](const char* campo, const char* columna) {
                const QVariant x = d.valueAt(0, d.fieldIndex(c(columna)));
                try {
                    // An empty column is written as null, which removes what an earlier branch had
                    // left in that field.
                    r.setValue(c(campo), vacio(x) ? QVariant() : x);
                } catch (const db::Refused&) {
                    // A refusal by a field's rule goes on to the caller and stops the copy. Other
                    // errors only empty the field concerned, and the remaining parts are still
                    // copied.
                    throw;
                } catch (const std::exception&) {
                    r.clear(c(campo));  // a value the header cannot hold (a number with letters)
                }
            };
            toma(s.tipoVia, "TIPOVIA");
            toma(s.direccion, "DIRECOMPPOL");
            toma(s.numero, "NUMERO");
            toma(s.escalera, "ESCALERA");
            toma(s.puerta, "PUERTA");
            toma(s.telefono, "TELEFONO");
            toma(s.poblacion, "LOCALIDAD");
            toma(s.codPostal, "CODPOSTAL");
            toma(s.provincia, "PROVINCIA");
        });
    }

    // The trip list: a state the window refuses, the returned documents' date.
    db::RecordSet& lista = dm.ViajesGrid();
    lista.onValidate(c("ESTADO"), [&reglas](db::RecordSet&, const QVariant&) {
        bool abortar = false;
        // The answer is read as soon as the signal returns, so the window's slot must be connected
        // directly. With no slot connected the state is accepted.
        emit reglas.ValidaEstadoLista(c("ESTADO"), abortar);
        if (abortar) throw db::Refused();
    });
    lista.onChange(c("DOCUMENTACIONDEVUELTA"), [](db::RecordSet& r) {
        const QString fecha = c("FECHADEVOLUCIONDOCUMENTACION");
        if (r.fieldIndex(fecha) < 0) return;
        // Ticking the box dates the return today unless a date is already there, so a date entered
        // by hand survives. Unticking removes the date.
        if (r.asInt(c("DOCUMENTACIONDEVUELTA")) == 1) {
            if (r.isNull(fecha)) r.setValue(fecha, reloj::hoy());
        } else if (!r.isNull(fecha)) {
            r.clear(fecha);
        }
    });

    // The user's full name and the customer's rebate beside the trip.
    v.addCalculatedField({c("USUARIONOMBRE"), db::FieldType::String, 250}, {c("USUARIO")}, [&dm](const db::RecordSet& r) {
        // Users are not stored by company, so this statement has no :E and the last argument is
        // false.
        return QVariant(datoDe(dm, QStringLiteral("SELECT FULLNAME FROM SEGURIDADUSERS WHERE USERID = :C"), r.value(c("USUARIO")), false));
    });
    // MargenFila picks up this column by name in rows that have it.
    v.addCalculatedField({c("CLIDESCUENTORAPPEL"), db::FieldType::Currency}, {c("CODCLIENTE")}, [&dm](const db::RecordSet& r) {
        return datoDe(dm, QStringLiteral("SELECT DESCUENTORAPPEL FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"), r.value(c("CODCLIENTE")), true);
    });

    // Remarks: empty text is stored as null; the window hears of every change.
    for (const char* campo : {"OBSERVACIONESGENERALES", "OBSERVACIONESTRANSPORTISTA", "OBSERVACIONESEMPRESAEMISORA",
                              "OBSERVACIONESEMPRESARECEPTORA"}) {
        const QString nombre = c(campo);
        // Clearing the field runs the hook a second time, and that run sends the signal. The
        // return keeps one change from being announced twice.
        v.onChange(nombre, [&reglas, nombre](db::RecordSet& r) {
            const QVariant x = r.value(nombre);
            if (x.isValid() && !x.isNull() && x.toString().isEmpty()) {
                r.clear(nombre);  // runs this hook again with the null
                return;
            }
            emit reglas.CambiaObservaciones(nombre);
        });
    }
}
