// Every catalogue through its data module on a real database: create, renumber or refuse a
// duplicate by its numbering, refuse deleting a row in use, delete a free one.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/tests/ScriptedDialogs.h"
#include "db/Error.h"
#include "masterdata/ModuloCatalogo.h"
#include "testsupport/TestDatabase.h"

using masterdata::Catalogo;
using masterdata::ModuloCatalogo;

namespace {

// One catalogue's script for the big test. Fields left out of an initializer stay empty, and an
// empty `uso` skips the in-use step.
struct Caso {
    Catalogo catalogo;
    QVariantMap valores;   // a valid new row (typed keys included)
    QVariantMap otraClave; // typed keys of a second row
    QString uso;           // puts the first row in use (:CODIGO, :PAIS, :NOMBRE of the row); empty: no check
    QVariantMap soloB;     // what the second user types differently (towns ask about a repeated name)
};

QVariantMap m(std::initializer_list<std::pair<const char*, QVariant>> l)
{
    QVariantMap r;
    for (const auto& [k, v] : l) r.insert(QString::fromUtf8(k), v);
    return r;
}

// The statements in `uso` run against one shared database, so the trips they insert carry
// different codes (11, 12, 13) to keep their keys from clashing.
std::vector<Caso> casos()
{
    // Some usages are inserted under company 2 although the modules work for company 1: the delete
    // must be refused there too, so those catalogues are checked across companies. Towns hold the
    // names of their province and country, not the codes, which is why the province case looks the
    // country name up from :PAIS.
    return {
        {Catalogo::TiposGasto, m({{"NOMBRE", "Gasoil"}}), {},
         "INSERT INTO VIAJESGASTOS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, TIPOGASTO) VALUES (1, 2026, 1, 1, :CODIGO)"},
        {Catalogo::TiposIncidencia, m({{"NOMBRE", "Retraso"}, {"CLASE", 1}}), {},
         "INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, TIPO) VALUES (1, 2026, 1, 1, :CODIGO)"},
        {Catalogo::TiposConcepto, m({{"CODIGO", "XYZ"}, {"CONCEPTO", "Portes"}}), m({{"CODIGO", "XYW"}}),
         "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, TIPOCONCEPTO) VALUES (2, 2026, 1, 1, :CODIGO)"},
        {Catalogo::TiposContrato, m({{"NOMBRE", "Indefinido"}}), {}, {}},
        {Catalogo::Delegaciones, m({{"DELEGACIONESNOMBRE", "Valencia"}}), {}, {}},
        {Catalogo::TiposIncremento, m({{"NOMBRE", "Festivo"}}), {},
         "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, INCREMENTOESPECIAL2TIPO) VALUES (1, 2026, 11, :CODIGO)"},
        {Catalogo::TiposDieta, m({{"TIPODIETA", "Completa"}}), {},
         "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, TIPODIETA2) VALUES (1, 2026, 12, :CODIGO)"},
        {Catalogo::TiposDocumento, m({{"TIPO", "CMR"}}), {},
         "INSERT INTO DOCUMENTOTIPODOCUMENTO (EMPRESA, CODIGODOCUMENTO, CODIGOTIPODOCUMENTO) VALUES (1, 1, :CODIGO)"},
        {Catalogo::Paises, m({{"CODIGO", "ZZ"}, {"NOMBRE", "Zeta"}}), m({{"CODIGO", "ZY"}}),
         "INSERT INTO PROVINCIAS (PAIS, CODIGO, PROVINCIA) VALUES (:CODIGO, '01', 'Una')"},
        {Catalogo::Provincias, m({{"PAIS", "ES"}, {"CODIGO", "99"}, {"PROVINCIA", "Tabarca"}}), m({{"PAIS", "ES"}, {"CODIGO", "98"}, {"PROVINCIA", "Columbretes"}}),
         "INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION, PROVINCIA, PAIS) "
         "VALUES (2, 500, 'Isla', 'Tabarca', (SELECT NOMBRE FROM PAISES WHERE CODIGO = :PAIS))"},
        {Catalogo::TiposContenedor, m({{"NOMBRE", "40' HC"}, {"ISO", "45G1"}}), {}, {}},
        {Catalogo::TiposVehiculo, m({{"NOMBRE", "Bañera"}}), m({{"NOMBRE", "Lowboy"}}),
         "INSERT INTO VEHICULOS (EMPRESA, CODIGO, TIPO) VALUES (2, 1, :NOMBRE)"},
        {Catalogo::EstadosTransporte, m({{"NOMBRE", "Anulado"}}), {},
         "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, ESTADO) VALUES (2, 2026, 13, :CODIGO)"},
        {Catalogo::Poblaciones, m({{"POBLACION", "Sueca"}}), m({{"POBLACION", "Cullera"}}), {}, m({{"POBLACION", "Tavernes"}})},
        {Catalogo::Intermediarios, m({{"NIF", "B12345678"}, {"NOMBRE", "Agente"}, {"RAZONSOCIAL", "Agente SL"}}), {}, {}},
        {Catalogo::Navieras, m({{"NIF", "A12345678"}, {"NOMBRE", "Naviera"}, {"RAZONSOCIAL", "Naviera SA"}, {"SCAC", "MAEU"}}), {}, {}},
        {Catalogo::Bancos, m({{"ENTIDAD", "Caixa"}}), {},
         "INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOBANCO) VALUES (1, 2026, 'R', 1, :CODIGO)"},
        {Catalogo::FormasPago, m({{"NOMBRE", "Recibo 30 días"}}), {},
         "INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, CODFORMAPAGO) VALUES (1, 9001, 'Cliente', :CODIGO)"},
    };
}

// Sets only the fields named in `valores`, so a second call overlays the first and leaves the
// other fields as they were.
void rellena(ModuloCatalogo& modulo, const QVariantMap& valores)
{
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) modulo.Registro().setValue(it.key(), it.value());
}

// Looks the key up through a fresh module, so the answer comes from the database and not from the
// record the tested module still holds.
bool existe(db::Connection& c, Catalogo catalogo, const QVariantMap& clave)
{
    ModuloCatalogo otro(catalogo, c, 1);
    return otro.Modificar(clave);
}

QString nombreDe(Catalogo c) { return masterdata::Ficha(c).tituloLista; }

} // namespace

TEST(Catalogos, CreateRenumberOrRefuseADuplicateRefuseADeleteInUseAndDelete)
{
    testsupport::TestDatabase database;
    db::Connection& c = database.connection();
    ScriptedDialogs dialogs;
    const std::vector<Caso> tabla = casos();
    // Walks the program's own list of catalogues rather than the table above, so a catalogue added
    // without a case fails here instead of going untested.
    for (Catalogo catalogo : masterdata::TodosLosCatalogos()) {
        const auto encontrado = std::find_if(tabla.begin(), tabla.end(), [&](const Caso& k) { return k.catalogo == catalogo; });
        // Has to be an ASSERT: the iterator is dereferenced next.
        ASSERT_NE(encontrado, tabla.end()) << nombreDe(catalogo).toStdString() << " has no case";
        const Caso& caso = *encontrado;
        SCOPED_TRACE(nombreDe(caso.catalogo).toStdString());
        const DescripcionCatalogo d = masterdata::Ficha(caso.catalogo).descripcion;

        // Create.
        ModuloCatalogo modulo(caso.catalogo, c, 1);
        modulo.Nuevo();
        rellena(modulo, caso.valores);
        ASSERT_NO_THROW(modulo.Guardar());
        // Read after saving, because the code may have changed on the way in.
        const QVariantMap primera = modulo.ClaveRegistro();
        ASSERT_FALSE(primera.value(d.campoCodigo).isNull());
        EXPECT_TRUE(existe(c, caso.catalogo, primera));

        // Two users add a row at the same time.
        ModuloCatalogo a(caso.catalogo, c, 1), b(caso.catalogo, c, 1);
        // Both entries are started before either is saved, so neither sees the other's row. With a
        // highest code of 1, both would propose 2: `a` keeps it and `b` collides.
        a.Nuevo();
        b.Nuevo();
        rellena(a, caso.valores);
        rellena(b, caso.valores);
        // Must come after `valores`, whose typed key is already taken by the first row. For
        // TiposConcepto, XYZ becomes XYW in both entries, so `a` is free to save and `b` collides
        // with `a` alone.
        rellena(a, caso.otraClave);
        rellena(b, caso.otraClave);
        // Towns end up as Cullera in `a` and Tavernes in `b`; with the same name, a question would
        // appear and break the check for no dialogs below.
        rellena(b, caso.soloB);
        ASSERT_NO_THROW(a.Guardar());
        const QVariantMap segunda = a.ClaveRegistro();
        switch (d.numeracion) {
        case NumeracionCatalogo::MaximoConRenumeracion:
            ASSERT_NO_THROW(b.Guardar());
            // Exactly one more, since nothing else inserts between the two saves.
            EXPECT_EQ(b.ClaveRegistro().value(d.campoCodigo).toInt(), segunda.value(d.campoCodigo).toInt() + 1)
                << "renumbered to the next free code";
            break;
        case NumeracionCatalogo::Generador:
            ASSERT_NO_THROW(b.Guardar());
            // A generator promises different codes, not consecutive ones, so only inequality is
            // checked.
            EXPECT_NE(b.ClaveRegistro().value(d.campoCodigo), segunda.value(d.campoCodigo));
            break;
        case NumeracionCatalogo::Maximo:
        case NumeracionCatalogo::Tecleada:
            try {
                b.Guardar();
                ADD_FAILURE() << "saved over another user's key";
            } catch (const db::Error& e) {
                // The notice is offered as the text for a duplicate key; getting it back shows the
                // error was recognised as one. Two empty texts would also compare equal, hence the
                // next check.
                EXPECT_EQ(TextoErrorBaseDatos(e, d.avisoDuplicado), d.avisoDuplicado);
                EXPECT_FALSE(d.avisoDuplicado.isEmpty());
            }
            // Still in Insert state, the user can change the key and save again without retyping
            // the rest.
            EXPECT_EQ(b.Registro().state(), db::RecordSet::State::Insert) << "the entry is kept";
            break;
        }
        // Saving, renumbering and refusing so far must all be silent; this also leaves the list
        // empty for the indexes used below.
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();

        // A row in use stays.
        if (!caso.uso.isEmpty()) {
            QVariantMap parametros;
            // Passes only the key fields the statement names: the province one uses :PAIS but has
            // no :CODIGO.
            for (auto it = primera.cbegin(); it != primera.cend(); ++it)
                if (caso.uso.contains(QLatin1Char(':') + it.key())) parametros.insert(it.key(), it.value());
            testsupport::exec(c, caso.uso, parametros);
            // One answer is enough for two dialogs: the question takes it, and the in-use notice
            // follows.
            dialogs.answer(6);
            EXPECT_FALSE(modulo.Eliminar(primera));
            // Stops here on a wrong count, before the entries are read by index.
            ASSERT_EQ(dialogs.shown.size(), 2);
            EXPECT_EQ(dialogs.shown[0].text, d.preguntaEliminar);
            EXPECT_EQ(dialogs.shown[1].text, d.avisoEnUso);
            EXPECT_TRUE(existe(c, caso.catalogo, primera));
            // The list accumulates, and the next step expects exactly one entry.
            dialogs.shown.clear();
        }
        // A free row goes after the question.
        dialogs.answer(6);
        // `uso` referred to the first row's key only, so the second row is free to go.
        EXPECT_TRUE(modulo.Eliminar(segunda));
        EXPECT_FALSE(existe(c, caso.catalogo, segunda));
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, d.preguntaEliminar);
        dialogs.shown.clear();
    }
}

TEST(Catalogos, EachRenumberedAttemptThatCollidesAgainIsToldAndTheEntryKept)
{
    testsupport::TestDatabase database;
    db::Connection& c = database.connection();
    // Every insert of this name collides, whatever its code.
    testsupport::exec(c, QStringLiteral("ALTER TABLE TIPOCONTENEDORES ADD CONSTRAINT UQ_TIPOCONTENEDORES_NOMBRE UNIQUE (EMPRESA, NOMBRE)"));
    // The doubled quote is SQL escaping: the stored name is 20' DV, the same as the one typed
    // below.
    testsupport::exec(c, QStringLiteral("INSERT INTO TIPOCONTENEDORES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, '20'' DV')"));
    ScriptedDialogs dialogs;
    ModuloCatalogo m(Catalogo::TiposContenedor, c, 1);
    m.Nuevo();
    m.Registro().setValue(QStringLiteral("NOMBRE"), QStringLiteral("20' DV"));
    // A new code cannot cure a clash of names, so the retries have to be bounded: after the third
    // failed insert the error reaches the caller.
    EXPECT_THROW(m.Guardar(), db::Error);
    // The first collision is renumbered silently; the two renumbered attempts are told.
    const QString aviso = masterdata::Ficha(Catalogo::TiposContenedor).descripcion.avisoRenumeracion;
    EXPECT_EQ(dialogs.texts(), (QStringList{aviso, aviso}));
    // Giving up must not cost the user the entry: it is still a pending insert with its name.
    EXPECT_EQ(m.Registro().state(), db::RecordSet::State::Insert);
    EXPECT_EQ(m.Registro().asString(QStringLiteral("NOMBRE")), QStringLiteral("20' DV"));
    // The failed save has to end its transaction, or later work on the module would run inside it.
    EXPECT_FALSE(m.EnTransaccion());
    // The one row is the one inserted at the start; no attempt left anything behind.
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT COUNT(*) FROM TIPOCONTENEDORES")).toInt(), 1);
}
