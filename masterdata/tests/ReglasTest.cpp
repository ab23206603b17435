// The rules some catalogues add: towns' repeated-name question, the bank account's domestic
// code and IBAN in step, the transport states' styles, the address-book search.
#include <gtest/gtest.h>

#include "base/CuentaBancaria.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Error.h"
#include "masterdata/BusquedaDirectorio.h"
#include "masterdata/ModuloCatalogo.h"
#include "masterdata/SincronizaIban.h"
#include "masterdata/TranspEstados.h"
#include "testsupport/TestDatabase.h"

using masterdata::Catalogo;
using masterdata::ModuloCatalogo;

namespace {

// The question as it must appear, line break included. It names the province and country of the
// town already stored, since the new entry in the test fills in only the name.
const QString kPregunta = QStringLiteral("Ya existe una población Alzira con provincia Valencia y país España.\r\n¿Desea guardar también esta?");

// Counts the towns of company 1 with exactly this name. SQL comparison may ignore trailing blanks,
// so 'Alzira ' could equal 'Alzira'; with an x added to both sides the blank ends up inside the
// text and makes a difference.
int poblaciones(db::Connection& c, const QString& nombre)
{
    return testsupport::scalar(c, QStringLiteral("SELECT COUNT(*) FROM POBLACIONES WHERE EMPRESA = 1 AND POBLACION || 'x' = :P || 'x'"),
                               {{QStringLiteral("P"), nombre}})
        .toInt();
}

} // namespace

TEST(Poblaciones, TheRepeatedNameQuestionComesOnlyOnAnExactMatch)
{
    testsupport::TestDatabase database;
    db::Connection& c = database.connection();
    testsupport::exec(c, QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION, PROVINCIA, PAIS) VALUES (1, 1, 'Alzira', 'Valencia', 'España')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION, PROVINCIA, PAIS) VALUES (1, 2, 'Xàtiva', 'Valencia', 'España')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION, PROVINCIA, PAIS) VALUES (2, 1, 'Sueca', 'Valencia', 'España')"));
    ScriptedDialogs dialogs;
    ModuloCatalogo m(Catalogo::Poblaciones, c, 1);

    // An answer of 0 means that none is queued because no question is expected; 6 is Yes and 7 is
    // No.
    struct Caso { const char* nombre; bool pregunta; int respuesta; bool guardada; };
    // The order counts: the refused Alzira comes before the accepted one, so both meet the single
    // stored Alzira, and the name is there twice only after the last case.
    const Caso casos[] = {
        {"alzira", false, 0, true},    // another case: no question
        {"Alzira ", false, 0, true},   // trailing blank: another text
        {"Alzir", false, 0, true},
        {"Sueca", false, 0, true},     // only in another company
        {"Alzira", true, 7, false},    // No keeps it unsaved
        {"Alzira", true, 6, true},     // Yes saves a second Alzira
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        dialogs.shown.clear();
        // The answer must be waiting before Guardar, which asks the question while it runs.
        if (k.respuesta) dialogs.answer(k.respuesta);
        m.Nuevo();
        m.Registro().setValue(QStringLiteral("POBLACION"), QString::fromUtf8(k.nombre));
        bool guardada = true;
        try {
            m.Guardar();
        } catch (const db::Refused& e) {
            // Answering No reaches the caller as an exception with an empty message: the user has
            // already decided, so there is nothing more to tell. The record stays in insertion,
            // and Cancelar has to close it before the next Nuevo.
            guardada = false;
            EXPECT_TRUE(e.message().isEmpty()) << "abandoned silently";
            EXPECT_EQ(m.Registro().state(), db::RecordSet::State::Insert);
            m.Cancelar();
        }
        EXPECT_EQ(guardada, k.guardada);
        if (k.pregunta) {
            // An assertion and not an expectation, because the next lines read the first dialog.
            ASSERT_EQ(dialogs.shown.size(), 1);
            EXPECT_EQ(dialogs.shown[0].text, kPregunta);
            EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
        }
    }
    // The original and the one accepted with Yes. The lower-case name and the one with a trailing
    // blank were saved too, but they are other texts.
    EXPECT_EQ(poblaciones(c, QStringLiteral("Alzira")), 2);

    // Editing the only Xàtiva without renaming it asks nothing; two Alziras ask even unchanged.
    dialogs.shown.clear();
    // Code 2 is Xàtiva. The search for repeated names must leave out the record being edited, or
    // it would find itself.
    ASSERT_TRUE(m.Modificar(2));
    m.Registro().setValue(QStringLiteral("PROVINCIA"), QStringLiteral("València"));
    m.Guardar();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Code 1 is the first Alzira; the second one, saved above, is what brings the question up.
    ASSERT_TRUE(m.Modificar(1));
    m.Registro().setValue(QStringLiteral("PROVINCIA"), QStringLiteral("València"));
    dialogs.answer(6);
    m.Guardar();
    EXPECT_EQ(dialogs.shown.size(), 1);

    // An empty name is refused with its warning.
    m.Nuevo();
    // This refusal carries a message, unlike the silent one after No. FAIL is reached only if
    // Guardar returns without throwing.
    try {
        m.Guardar();
        FAIL() << "saved a town without a name";
    } catch (const db::Refused& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Debe indicar la población."));
    }
    // The refused record is still being inserted and is dropped here.
    m.Cancelar();
}

TEST(Poblaciones, CreatedInAnotherCompanyTakeThatCompanysNextCode)
{
    testsupport::TestDatabase database;
    db::Connection& c = database.connection();
    testsupport::exec(c, QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (1, 40, 'Alzira')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (3, 7, 'Gandia')"));
    ScriptedDialogs dialogs;
    // The next code is the highest of that company plus one: company 3 has 7, so it gives 8.
    // Company 4 has no towns and starts at 1. The 40 of company 1 must not count in either.
    EXPECT_EQ(masterdata::CrearPoblacionEnEmpresa(c, QStringLiteral("Oliva"), 3), std::optional<int>(8));
    EXPECT_EQ(masterdata::CrearPoblacionEnEmpresa(c, QStringLiteral("Oliva"), 4), std::optional<int>(1));
    // A name too long for the column: nothing created, and the caller knows it.
    EXPECT_EQ(masterdata::CrearPoblacionEnEmpresa(c, QString(300, QLatin1Char('x')), 3), std::nullopt);
    // The failure is shown to the user as well as returned, so the caller need not add a notice of
    // its own.
    EXPECT_FALSE(dialogs.shown.isEmpty());
    // Gandia and the first Oliva; the name that was too long left no row.
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT COUNT(*) FROM POBLACIONES WHERE EMPRESA = 3")).toInt(), 2);
}

TEST(CuentaBancaria, DomesticCodeAndIbanKeepInStep)
{
    testsupport::TestDatabase database;
    db::Connection& c = database.connection();
    ScriptedDialogs dialogs;
    ModuloCatalogo m(Catalogo::Bancos, c, 1);
    m.Nuevo();
    // Every assignment below goes through this one record, and the fields that depend on it are
    // updated during the assignment, with no call in between.
    db::RecordSet& r = m.Registro();
    // Reads the nine group fields in order. Nine are enough for the longest IBAN: 34 characters
    // make eight groups of four and one of two.
    auto grupos = [&] {
        QStringList g;
        for (int i = 1; i <= 9; ++i) g << r.asString(QStringLiteral("IBAN%1").arg(i));
        return g;
    };
    r.setValue(QStringLiteral("ENTIDAD"), QStringLiteral("Caixa"));
    // The domestic code is filled in piece by piece: bank, branch, check digits and account
    // number. The IBAN appears only when the last piece is in.
    r.setValue(QStringLiteral("CODENTIDAD"), QStringLiteral("2100"));
    EXPECT_TRUE(r.isNull(QStringLiteral("IBAN"))) << "no IBAN while the code is incomplete";
    r.setValue(QStringLiteral("CODOFICINA"), QStringLiteral("0418"));
    r.setValue(QStringLiteral("CODDC"), QStringLiteral("45"));
    r.setValue(QStringLiteral("CODNUMCUENTA"), QStringLiteral("0200051332"));
    EXPECT_EQ(r.asString(QStringLiteral("IBAN")), QStringLiteral("ES9121000418450200051332"));
    // The groups are cut every four characters and do not follow the parts of the domestic code:
    // 4502 is the check digits 45 and the first two digits of the account.
    EXPECT_EQ(grupos(), (QStringList{"ES91", "2100", "0418", "4502", "0005", "1332", "", "", ""}));

    // A short account number is padded and the IBAN recomputed.
    r.setValue(QStringLiteral("CODNUMCUENTA"), QStringLiteral("1234"));
    EXPECT_EQ(r.asString(QStringLiteral("CODNUMCUENTA")), QStringLiteral("0000001234"));
    // The domestic check digits stay at 45 as entered; only the padding of the account number and
    // the IBAN are worked out again.
    EXPECT_EQ(r.asString(QStringLiteral("IBAN")), IBANDesdeCCC("2100", "0418", "45", "0000001234"));
    EXPECT_EQ(r.asString(QStringLiteral("IBAN")).size(), 24);

    // Typing into a group clears the domestic code; a foreign IBAN is kept as typed.
    m.Iban()->AsignaIBAN(QStringLiteral("  de89 3704 0044 0532 0130 00 "));
    EXPECT_EQ(r.asString(QStringLiteral("IBAN")), QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(grupos(), (QStringList{"DE89", "3704", "0044", "0532", "0130", "00", "", "", ""}));
    // A German IBAN has no Spanish domestic code, and the old one left in place would contradict
    // it.
    for (const char* f : {"CODENTIDAD", "CODOFICINA", "CODDC", "CODNUMCUENTA"}) EXPECT_TRUE(r.isNull(QString::fromUtf8(f))) << f;
    // The sixth group holds the last two characters; changing it from 00 to 01 must rebuild the
    // whole IBAN from the groups.
    r.setValue(QStringLiteral("IBAN6"), QStringLiteral("01"));
    EXPECT_EQ(r.asString(QStringLiteral("IBAN")), QStringLiteral("DE89370400440532013001"));

    // A wrong check is refused before saving; the entry stays.
    try {
        // The last digit has changed, so the check digits 89 no longer fit the rest. The wrong
        // IBAN could be typed and is stopped only when saving.
        m.Guardar();
        FAIL() << "saved a wrong IBAN";
    } catch (const db::Refused& e) {
        EXPECT_EQ(e.message(), QStringLiteral("El IBAN introducido no es válido."));
    }
    EXPECT_EQ(r.state(), db::RecordSet::State::Insert);
    // The same record is put right and saved, which shows that the refusal lost nothing of the
    // entry.
    r.setValue(QStringLiteral("IBAN6"), QStringLiteral("00"));
    m.Guardar();
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT IBAN FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = 1")).toString(),
              QStringLiteral("DE89370400440532013000"));
}

TEST(CuentaBancaria, AnEmptyIbanPassesAndTheGroupsSplitAnyText)
{
    // Small letters and blanks are normalised before the text is cut into groups.
    EXPECT_EQ(GruposIBAN(QStringLiteral("es91 2100 0418 4502 0005 1332")),
              (QStringList{"ES91", "2100", "0418", "4502", "0005", "1332", "", "", ""}));
    // Thirty-two of the 34 characters fill eight groups, and the last two go into the ninth.
    EXPECT_EQ(GruposIBAN(QString(34, QLatin1Char('9'))).last(), QStringLiteral("99"));
    // Even an empty number is padded to ten digits.
    EXPECT_EQ(RellenaNumeroCuenta(QString()), QStringLiteral("0000000000"));
    EXPECT_EQ(IBANDesdeCCC("2100", "0418", "45", "0200051332"), QStringLiteral("ES9121000418450200051332"));
    // A letter within the domestic code gives an empty text and not an IBAN with a wrong check.
    EXPECT_TRUE(IBANDesdeCCC("2100", "04A8", "45", "0200051332").isEmpty());

    testsupport::TestDatabase database;
    ScriptedDialogs dialogs;
    ModuloCatalogo m(Catalogo::Bancos, database.connection(), 1);
    m.Nuevo();
    m.Registro().setValue(QStringLiteral("ENTIDAD"), QStringLiteral("Sin cuenta"));
    // An account with only the bank's name has no IBAN to check, so saving must not refuse it.
    EXPECT_NO_THROW(m.Guardar());
}

TEST(EstadosTransporte, StylesAndCancelledListsFollowEveryCommit)
{
    testsupport::TestDatabase database;
    db::Connection& c = database.connection();
    // Starts with no states, so that the counts below include only those created here.
    testsupport::exec(c, QStringLiteral("DELETE FROM TRANSPESTADO"));
    ScriptedDialogs dialogs;
    // The styles are held in one object shared by the whole program and reached by reference. It
    // outlives this test's database, which is why it is emptied at the end.
    auto& estilos = masterdata::EstilosTransporte();
    // The rows were deleted by plain SQL, outside the module, so the styles have to be rebuilt by
    // hand. Later changes go through the module and need no such call.
    masterdata::RefrescaEstilosTranspEstado(c);
    EXPECT_TRUE(estilos.Estilos().isEmpty());
    // The lists of cancelled states change shape with their size: no valid value for none, a plain
    // text for one, and a list of texts for two. Code that reads them has to handle all three.
    EXPECT_FALSE(estilos.CodigosAnulados().isValid());

    ModuloCatalogo m(Catalogo::EstadosTransporte, c, 1);
    // Saves a state through the module, so that its save is what refreshes the styles, and returns
    // the code the record holds afterwards.
    auto nuevo = [&](const char* nombre, int cancelado, const char* texto, const char* fondo) {
        m.Nuevo();
        m.Registro().setValue(QStringLiteral("NOMBRE"), QString::fromUtf8(nombre));
        m.Registro().setValue(QStringLiteral("CANCELADO"), cancelado);
        m.Registro().setValue(QStringLiteral("COLORTEXTO"), QString::fromUtf8(texto));
        m.Registro().setValue(QStringLiteral("COLORFONDO"), QString::fromUtf8(fondo));
        m.Guardar();
        return m.Registro().value(QStringLiteral("CODIGO")).toInt();
    };
    const int pendiente = nuevo("Pendiente", 0, "clBlack", "clWhite");
    EXPECT_EQ(estilos.Estilos().size(), 1);
    EXPECT_FALSE(estilos.CodigosAnulados().isValid());
    const int anulado = nuevo("Anulado", 1, "clRed", "$00C0FFEE");
    // One cancelled state gives its code as text, not as a list with one entry.
    EXPECT_EQ(estilos.CodigosAnulados(), QVariant(QString::number(anulado)));
    EXPECT_EQ(estilos.NombresAnulados(), QVariant(QStringLiteral("Anulado")));
    const int rechazado = nuevo("Rechazado", 1, "clWhite", "clMaroon");
    EXPECT_EQ(estilos.CodigosAnulados(), QVariant(QVariantList{QString::number(anulado), QString::number(rechazado)}));
    EXPECT_EQ(estilos.NombresAnulados(), QVariant(QVariantList{QStringLiteral("Anulado"), QStringLiteral("Rechazado")}));

    // A style's name is a fixed prefix followed by the state's code; NombreEstilo builds the same
    // name further down. The colours are kept as the texts that were typed.
    const auto* e = estilos.Busca(QStringLiteral("cxStyleTranspEstado") + QString::number(anulado));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->colorTexto, QStringLiteral("clRed"));
    EXPECT_EQ(e->colorFondo, QStringLiteral("$00C0FFEE"));
    ASSERT_NE(estilos.Busca(masterdata::EstilosTranspEstado::NombreEstilo(pendiente)), nullptr);

    // Rebuilding twice leaves one style per state.
    masterdata::RefrescaEstilosTranspEstado(c);
    masterdata::RefrescaEstilosTranspEstado(c);
    EXPECT_EQ(estilos.Estilos().size(), 3);

    // Unticking cancelled states and deleting one state.
    for (int codigo : {anulado, rechazado}) {
        ASSERT_TRUE(m.Modificar(codigo));
        m.Registro().setValue(QStringLiteral("CANCELADO"), 0);
        m.Guardar();
    }
    EXPECT_FALSE(estilos.CodigosAnulados().isValid());
    EXPECT_FALSE(estilos.NombresAnulados().isValid());
    // Queued for the confirmation that Eliminar asks for.
    dialogs.answer(6);
    ASSERT_TRUE(m.Eliminar(rechazado));
    // The deleted state's style goes too, and the other two remain.
    EXPECT_EQ(estilos.Busca(masterdata::EstilosTranspEstado::NombreEstilo(rechazado)), nullptr);
    EXPECT_EQ(estilos.Estilos().size(), 2);
    // Leaves the shared object empty for the tests that follow.
    estilos.Vacia();
}

TEST(Directorio, SearchBindsTheTextAndKeepsToTheCompany)
{
    testsupport::TestDatabase database;
    db::Connection& c = database.connection();
    // The doubled quotes are SQL escapes, so the stored name has a single one. The fourth row is
    // of company 2 and would match several of the searches if the company were not applied.
    for (const char* fila : {"(1, 1, 'B1', 'Transportes O''Brien', 'O''Brien SL')", "(1, 2, 'B2', 'Agencia Norte', 'Norte SA')",
                             "(1, 3, 'X3', 'agencia sur', 'Sur SL')", "(2, 1, 'B9', 'Agencia de otra empresa', 'Otra')"})
        testsupport::exec(c, QStringLiteral("INSERT INTO NAVIERAS (EMPRESA, CODIGO, NIF, NOMBRE, RAZONSOCIAL) VALUES ") + QString::fromUtf8(fila));
    masterdata::BusquedaDirectorio b(c, QStringLiteral("NAVIERAS"), 1);
    EXPECT_EQ(b.Resultado().isOpen(), false) << "no row until the first search";
    // Gathers the codes found. All the rows are fetched first, because rowCount may otherwise
    // cover only those read so far, and they are sorted because the order of the results is not
    // being tested.
    auto codigos = [&] {
        QList<int> l;
        b.Resultado().fetchAll();
        for (int i = 0; i < b.Resultado().rowCount(); ++i) l << b.Resultado().valueAt(i, b.Resultado().fieldIndex(QStringLiteral("CODIGO"))).toInt();
        std::sort(l.begin(), l.end());
        return l;
    };
    using masterdata::CriterioBusqueda;
    struct Caso { CriterioBusqueda criterio; const char* texto; QList<int> esperados; };
    // An empty text finds everyone in the company. The text may be anywhere in the field and its
    // case does not matter: AGENCIA finds rows 2 and 3. The blank in front of SL is part of the
    // search and matches both names that end in it. The text with OR is searched for literally and
    // matches nothing.
    const Caso casos[] = {
        {CriterioBusqueda::Nombre, "", {1, 2, 3}},
        {CriterioBusqueda::Nombre, "AGENCIA", {2, 3}},
        {CriterioBusqueda::Nombre, "o'brien", {1}},
        {CriterioBusqueda::RazonSocial, "' OR 1=1 --", {}},
        {CriterioBusqueda::RazonSocial, " SL", {1, 3}},
        {CriterioBusqueda::Nif, "b", {1, 2}},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.texto);
        b.Busca(k.criterio, QString::fromUtf8(k.texto));
        EXPECT_EQ(codigos(), k.esperados);
    }
    // A table name cannot be passed as a parameter and becomes part of the statement, so the
    // constructor throws on this text instead of using it.
    EXPECT_THROW(masterdata::BusquedaDirectorio(c, QStringLiteral("CLIENTES; DROP TABLE X"), 1), db::Error);
}

TEST(FormasPago, ANewTermStartsWithoutNoticeAndSevenDays)
{
    testsupport::TestDatabase database;
    ScriptedDialogs dialogs;
    ModuloCatalogo m(Catalogo::FormasPago, database.connection(), 1);
    m.Nuevo();
    // Nuevo itself sets these values, before any field is touched. The due days have no default
    // and stay null.
    EXPECT_EQ(m.Registro().value(QStringLiteral("INFORMECLIENTE")).toInt(), 0);
    EXPECT_EQ(m.Registro().value(QStringLiteral("INFORMECLIENTEDIAS")).toInt(), 7);
    EXPECT_TRUE(m.Registro().isNull(QStringLiteral("DIASVENCIMIENTO")));
}

TEST(CuentaBancaria, OnlyTheCompanysOwnInvoicesKeepAnAccount)
{
    testsupport::TestDatabase database;
    db::Connection& c = database.connection();
    testsupport::exec(c, QStringLiteral("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD) VALUES (1, 5, 'Propia')"));
    // Both invoices name bank 5 but belong to company 2, while the account is bank 5 of company 1.
    // A check by bank code alone would wrongly find it in use.
    testsupport::exec(c, QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOBANCO) VALUES (2, 2026, 'R', 1, 5)"));
    testsupport::exec(c, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, CUENTABANCO) VALUES (2, 2026, 'A', 1, 5)"));
    ScriptedDialogs dialogs;
    ModuloCatalogo m(Catalogo::Bancos, c, 1);
    dialogs.answer(6);
    EXPECT_TRUE(m.Eliminar(5));
    // The confirmation is the only dialog, so no notice about invoices came up.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("¿Está seguro de querer borrar este banco?")});
}
