// The loading and unloading places of a trip line from the catalogue of loading and unloading
// companies: the company's name brings its tax id and its only branch, the branch its first
// address, the address its town data; a free-typed town takes its country and province.
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"
#include "trips/ReglasViaje.h"
#include "trips/ValoracionTarifa.h"

namespace {

// One side of a trip line, loading or unloading, as the names of its fields in the line dataset.
// The handlers below are written once against this struct and installed for both sides.
struct Lado {
    bool carga;
    const char *nombre, *delegacion, *direccion, *codpostal, *provincia, *localidad, *pais, *telefono, *horario, *nif;
};

const Lado kCarga{true, "NOMBREEMPCARGADESCARGA", "DELEGACIONEMPCARGADESCARGA", "DIRECCIONEMPCARGADESCARGA", "CODPOSTALEMPCARGADESCARGA",
                  "PROVINCIAEMPCARGADESCARGA", "LOCALIDADEMPCARGADESCARGA", "PAISEMPCARGADESCARGA", "TELEFONOEMPRESADECARGA",
                  "HORARIOEMPCARGADESCARGA", "CIFEMPCARGADESCARGA"};
const Lado kDescarga{false, "NOMBREEMPDESCARGA", "DELEGACIONDESCARGA", "DIRECCIONDESCARGA", "CODPOSTALDESCARGA", "PROVINCIADESCARGA",
                     "LOCALIDADDESCARGA", "PAISDESCARGA", "TELEFONODESCARGA", "HORARIODESCARGA", "NIFDESCARGA"};

QString c(const char* s) { return QString::fromLatin1(s); }

struct Direccion {
    QString compuesta, codpostal, provincia, localidad, pais, telefono;
    QVariant horario;
};

// Addresses of a catalogue company, at a branch (or town) when given; the street line composed
// with the industrial estate on the loading side.
QList<Direccion> direcciones(TDMViajes& dm, int codigo, const QString& delegacion, bool conPoligono)
{
    db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    QString sql = QStringLiteral("SELECT TIPOVIA, DIRECCION, NUMERO, ESCALERA, PUERTA, POLIGONO, CODPOSTAL, PROVINCIA, LOCALIDAD, PAIS, TELEFONO, HORARIO "
                                 "FROM EMPCARGADESCARGADIRECCIONES WHERE EMPRESA = :E AND CODEMPRESA = :C");
    // Only a null string drops the filter; an empty, non-null one is still matched. An address
    // without a branch name goes by its town, the same expression that builds the branch list in
    // the name handler, so a branch taken from there finds its addresses here.
    if (!delegacion.isNull()) sql += QStringLiteral(" AND COALESCE(DELEGACION, LOCALIDAD) = :D");
    // The fixed order decides which address the branch handler takes as the first one, and which
    // wins when two have the same text.
    db::Query q(t, sql + QStringLiteral(" ORDER BY CODDIRECCION"));
    q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("C"), codigo);
    if (!delegacion.isNull()) q.bind(QStringLiteral("D"), delegacion);
    q.execute();
    QList<Direccion> r;
    while (q.next()) {
        QString d = ComponeDireccion(q.field(0).asString(), q.field(1).asString(), q.field(2).asString(), q.field(3).asString(), q.field(4).asString());
        // With estate "5" the line ends in " - Pol. 5". The address handler splits on this exact
        // separator, so both places must change together.
        if (conPoligono && !q.field(5).asString().isEmpty()) d += QStringLiteral(" - Pol. ") + q.field(5).asString();
        r.append({d, q.field(6).asString(), q.field(7).asString(), q.field(8).asString(), q.field(9).asString(), q.field(10).asString(),
                  q.field(11).asVariant()});
    }
    q.close();
    t.commit();
    return r;
}

// Sets a field, storing null for an empty string as well as for a null value. Numbers are passed
// on as they are, zero included.
void pon(db::RecordSet& l, const char* campo, const QVariant& v)
{
    const bool vacio = !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    l.setValue(c(campo), vacio ? QVariant() : v);
}

} // namespace

// Installs the change handlers of both sides on the line dataset. They keep references to dm and
// reglas, so both objects must outlive the handlers.
void InstalaLugaresLinea(TDMViajes& dm, TReglasViaje& reglas)
{
    db::RecordSet& l = dm.Lineas();
    for (const Lado* lado : {&kCarga, &kDescarga}) {
        // The handlers capture this copy of the side, not the loop pointer; its char pointers
        // refer to string literals, which last as long as the program.
        const Lado s = *lado;
        // The catalogue company selected on this side: its code and name.
        auto seleccion = std::make_shared<QPair<int, QString>>(0, QString());

        // The name handler is the one that writes the shared selection; those of the branch,
        // address and town compare the row's name with it. There is one selection per side, not
        // per line, so on a line with another company name it does not apply.
        l.onChange(c(s.nombre), [&dm, &reglas, s, seleccion](db::RecordSet& r) {
            const QString nombre = r.asString(c(s.nombre));
            int codigo = 0;
            QString nif;
            {
                // The inner block ends this transaction before the signals go out and fields are
                // set, so whatever those trigger runs outside it.
                db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
                // The name must match exactly; when several companies share it, the lowest code
                // wins. Without a match the code stays 0, which means a free-typed name.
                db::Query q(t, QStringLiteral("SELECT FIRST 1 CODIGO, NIF FROM EMPCARGADESCARGA WHERE EMPRESA = :E AND NOMBRE = :N ORDER BY CODIGO"));
                q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("N"), nombre).execute();
                if (q.next()) {
                    codigo = q.field(0).asInt();
                    nif = q.field(1).asString();
                }
                q.close();
                t.commit();
            }
            *seleccion = {codigo, codigo > 0 ? nombre : QString()};
            if (s.carga) {
                // A null variant reports that the name is not in the catalogue. The GenerandoViaje
                // flag holds back the signal of the loading side alone; the unloading one is
                // emitted either way.
                if (!dm.GenerandoViaje) emit reglas.EmpresaCargaCambiada(codigo > 0 ? QVariant(codigo) : QVariant());
            } else {
                emit reglas.EmpresaDescargaCambiada(codigo > 0 ? QVariant(codigo) : QVariant());
            }
            // For a free-typed name the branch, tax id and address stay as they were.
            if (codigo <= 0) return;
            QStringList delegaciones;
            {
                db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
                db::Query q(t, QStringLiteral("SELECT DISTINCT COALESCE(DELEGACION, LOCALIDAD) FROM EMPCARGADESCARGADIRECCIONES "
                                              "WHERE EMPRESA = :E AND CODEMPRESA = :C"));
                q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("C"), codigo).execute();
                while (q.next()) delegaciones << q.field(0).asString();
                q.close();
                t.commit();
            }
            // The branch is filled in only when there is no choice to make: one branch "Norte"
            // sets it, while "Norte" and "Sur", or none at all, clear it for the user to choose.
            pon(r, s.delegacion, delegaciones.size() == 1 ? QVariant(delegaciones.first()) : QVariant());
            pon(r, s.nif, nif);
        });

        l.onChange(c(s.delegacion), [&dm, s, seleccion](db::RecordSet& r) {
            // Leaves the address alone unless the row still has the catalogue name last selected
            // on this side.
            if (seleccion->first <= 0 || r.asString(c(s.nombre)) != seleccion->second) return;
            const QList<Direccion> ds = direcciones(dm, seleccion->first, r.asString(c(s.delegacion)), s.carga);
            if (ds.isEmpty()) {
                for (const char* campo : {s.direccion, s.pais, s.codpostal, s.provincia, s.localidad, s.telefono}) pon(r, campo, QVariant());
                return;
            }
            const Direccion& d = ds.first();
            pon(r, s.direccion, d.compuesta);
            pon(r, s.pais, d.pais);
            pon(r, s.codpostal, d.codpostal);
            pon(r, s.provincia, d.provincia);
            pon(r, s.localidad, d.localidad);
            pon(r, s.telefono, d.telefono);
            pon(r, s.horario, d.horario);
        });

        l.onChange(c(s.direccion), [&dm, s, seleccion](db::RecordSet& r) {
            if (seleccion->first <= 0 || r.asString(c(s.nombre)) != seleccion->second) return;
            const QString texto = r.asString(c(s.direccion));
            // The null branch makes the search cover the addresses of the whole company, composed
            // with their estate on both sides.
            for (const Direccion& d : direcciones(dm, seleccion->first, QString(), true)) {
                const QString sinPoligono = d.compuesta.section(QStringLiteral(" - Pol. "), 0, 0);
                // The unloading side stores its street line without the estate, so there "X" also
                // matches the catalogue's "X - Pol. 5"; the loading side needs the full text. An
                // address without an estate has no separator, and section() then returns it whole.
                if (d.compuesta == texto || (!s.carga && sinPoligono == texto)) {
                    pon(r, s.pais, d.pais);
                    pon(r, s.codpostal, d.codpostal);
                    pon(r, s.provincia, d.provincia);
                    pon(r, s.localidad, d.localidad);
                    pon(r, s.telefono, d.telefono);
                    return;
                }
            }
            // An address that is not in the catalogue clears the place data, so that it does not
            // keep the town of the previous one.
            for (const char* campo : {s.pais, s.codpostal, s.provincia, s.localidad, s.telefono}) pon(r, campo, QVariant());
        });

        // The country (by name) gives the province list of its side.
        l.onChange(c(s.pais), [&dm, s](db::RecordSet& r) {
            QString codigo;
            const QString pais = r.asString(c(s.pais)).trimmed();
            if (!pais.isEmpty()) {
                db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
                db::Query q(t, QStringLiteral("SELECT FIRST 1 CODIGO FROM PAISES WHERE NOMBRE = :N ORDER BY CODIGO"));
                q.bind(QStringLiteral("N"), pais).execute();
                if (q.next()) codigo = q.field(0).asString().trimmed();
                q.close();
                t.commit();
            }
            // A blank or unknown country still gets here, with an empty code. The first argument
            // is true for the unloading side.
            dm.AbreProvinciasEmpresaCarga(!s.carga, codigo);
        });

        // A free-typed place: the town brings its country and province when both are empty.
        l.onChange(c(s.localidad), [&dm, s, seleccion](db::RecordSet& r) {
            // Catalogue places are left to the handlers above, and a country or province already
            // present is not overwritten: either one is enough to stop the lookup.
            if ((seleccion->first > 0 && r.asString(c(s.nombre)) == seleccion->second) || !r.asString(c(s.pais)).isEmpty()
                || !r.asString(c(s.provincia)).isEmpty() || r.asString(c(s.localidad)).isEmpty())
                return;
            db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
            // When the company has several towns of the same name, the one with the lowest code is
            // used.
            db::Query q(t, QStringLiteral("SELECT FIRST 1 PAIS, PROVINCIA FROM POBLACIONES WHERE EMPRESA = :E AND POBLACION = :P ORDER BY CODIGO"));
            q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("P"), r.asString(c(s.localidad))).execute();
            QString pais, provincia;
            if (q.next()) {
                pais = q.field(0).asString();
                provincia = q.field(1).asString();
            }
            q.close();
            t.commit();
            // Only what was found is written, so an unknown town leaves both fields empty. The
            // country goes before the province because its own handler is the one that opens the
            // province list of this side.
            if (!pais.isEmpty()) pon(r, s.pais, pais);
            if (!provincia.isEmpty()) pon(r, s.provincia, provincia);
        });
    }
}
