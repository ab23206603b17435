// Warehouses, families, articles with their special prices, and refuelling: numbering,
// duplicates and locks, deletes refused while in use, special prices going with their article,
// refuelling amounts, and other companies' rows left alone.
#include <gtest/gtest.h>

#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Error.h"
#include "logistics/AlbEntrada.h"
#include "logistics/Articulos.h"
#include "logistics/Reparaciones.h"
#include "logistics/Repostajes.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using namespace logistics;

namespace {

// Dereferences the parse result without a check, so it expects a literal that parses as an amount.
Currency C(const char* s) { return *Currency::parse(s); }

// Shared by the catalogue, article and refuelling tests. Rows put in through exec play the part of
// other users or other companies, and dialogs records the notices shown and supplies the scripted
// answers.
class Articulos : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tax rate 21 and own carrier 5 matter to the refuelling fixture derived from this
        // one, where they give the default rate and decide which vehicles and drivers are offered.
        exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, TIPOIVA, TRANSPORTISTAPROPIO) VALUES (1, 'Principal', 21, 5)"));
        exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra')"));
        // Three groups, so that an article priced for two of them still leaves one free.
        exec(QStringLiteral("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Mayoristas')"));
        exec(QStringLiteral("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Agencias')"));
        exec(QStringLiteral("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Puerto')"));
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    int cuenta(const QString& sql) { return valor(sql).toInt(); }
    Currency importe(const QString& sql) { return valor(sql).value<Currency>(); }

    testsupport::TestDatabase database;
    ScriptedDialogs dialogs;
};

// Saves a new article through a module with an optional special price per group.
int nuevoArticulo(db::Connection& c, const QString& descripcion, const QList<QPair<int, const char*>>& precios = {})
{
    // Works for company 1 in all cases; rows for company 2 are inserted directly by the tests.
    TDMArticulo dm(c, 1);
    dm.Nuevo();
    dm.Articulo().setValue(QStringLiteral("DESCRIPCION"), descripcion);
    for (const auto& [grupo, precio] : precios) {
        // Each price is a row of its own that has to be posted before the next one starts. The
        // rows reach the database with the article in GuardarArticulo.
        dm.NuevoPrecio();
        dm.Precios().setValue(QStringLiteral("CLIENTEGRUPOCODIGO"), grupo);
        dm.Precios().setValue(QStringLiteral("PRECIO"), QVariant::fromValue(C(precio)));
        dm.Precios().post();
    }
    dm.GuardarArticulo();
    // The code is read from the module's own record after the save, so callers get the number the
    // article was stored under.
    return int(dm.Articulo().asInt(QStringLiteral("CODIGO")));
}

} // namespace

TEST_F(Articulos, AlmacenesNumeradosPorEmpresaYRenumeradosSinAvisoTrasUnDuplicado)
{
    // Company 2 already uses code 7. The new warehouse of company 1 must still get 1, not 8, which
    // shows that numbering looks at one company at a time.
    exec(QStringLiteral("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE) VALUES (2, 7, 'Ajeno')"));
    TDModCatalogo dm(database.connection(), 1, DescripcionAlmacenes());
    dm.Nuevo();
    EXPECT_EQ(dm.Registro().asInt(QStringLiteral("CODIGO")), 1);
    dm.Registro().setValue(QStringLiteral("NOMBRE"), QStringLiteral("Nave Sagunto"));
    // Another user takes code 1 meanwhile.
    exec(QStringLiteral("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Nave Puerto')"));
    // Code 1 was free at Nuevo but is taken by now. Guardar moves the record on to code 2 and
    // saves it, and no dialog appears for this single collision.
    dm.Guardar();
    EXPECT_EQ(dm.Registro().asInt(QStringLiteral("CODIGO")), 2);
    EXPECT_EQ(valor(QStringLiteral("SELECT NOMBRE FROM ALMACENES WHERE EMPRESA = 1 AND CODIGO = 2")).toString(), QStringLiteral("Nave Sagunto"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(valor(QStringLiteral("SELECT NOMBRE FROM ALMACENES WHERE EMPRESA = 2 AND CODIGO = 7")).toString(), QStringLiteral("Ajeno"));
}

// The trigger makes each attempt collide, so renumbering never helps. The first collision passes
// silently, the next two bring a notice each, and then the unique violation reaches the caller.
TEST_F(Articulos, AlmacenQueChocaEnCadaReintentoSeAvisaDosVecesYNoSeGuarda)
{
    // Every insert of "Choque" finds its code just taken by another user.
    testsupport::exec(database.connection(), QStringLiteral(
        "CREATE TRIGGER ALMACENES_CHOQUE FOR ALMACENES ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
        "IF (NEW.NOMBRE = 'Choque') THEN IN AUTONOMOUS TRANSACTION DO "
        "INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE) VALUES (NEW.EMPRESA, NEW.CODIGO, 'Ajeno'); END"));
    // The trigger's row is committed in its own transaction, so it survives when the outer insert
    // fails. Its name is 'Ajeno', which does not meet the trigger's condition, so the nested
    // insert does not set it off again.
    TDModCatalogo dm(database.connection(), 1, DescripcionAlmacenes());
    dm.Nuevo();
    dm.Registro().setValue(QStringLiteral("NOMBRE"), QStringLiteral("Choque"));
    try {
        dm.Guardar();
        // Reached only if Guardar returns normally; FAIL then leaves the test at once.
        FAIL() << "saved";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isUniqueViolation());
    }
    const QString aviso = QStringLiteral("En estos momentos existe algún problema que impide dar de alta Almacenes.\r\n"
                                         "Vuelva a intentarlo mas tarde.");
    // The same text twice: the notice is repeated for the second failed retry, and the entry is
    // given up after it.
    EXPECT_EQ(dialogs.texts(), (QStringList{aviso, aviso}));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ALMACENES WHERE NOMBRE = 'Choque'")), 0);
    // One row was left behind per attempt, so three rows mean the first try and two retries.
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ALMACENES WHERE NOMBRE = 'Ajeno'")), 3);
}

// Unlike warehouses, a family whose insert hits a duplicate is not given another number. The error
// goes straight to the caller, who turns it into text with the notice held in the catalogue's
// description.
TEST_F(Articulos, FamiliaDuplicadaSeAvisaSinRenumerar)
{
    TDModCatalogo dm(database.connection(), 1, DescripcionFamilias());
    dm.Nuevo();
    EXPECT_EQ(dm.Registro().asInt(QStringLiteral("CODIGO")), 1);
    dm.Registro().setValue(QStringLiteral("NOMBRE"), QStringLiteral("Neumáticos"));
    // Takes code 1 after Nuevo has already handed it out, so the insert in Guardar is bound to
    // collide.
    exec(QStringLiteral("INSERT INTO FAMILIAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Filtros')"));
    try {
        dm.Guardar();
        FAIL() << "duplicate saved";
    } catch (const db::Error& e) {
        EXPECT_EQ(TextoErrorBaseDatos(e, dm.Descripcion().avisoDuplicado), QStringLiteral("Ya tiene una familia creada con ese nombre."));
    }
    // The failed save leaves the typed name in the record, so the user can correct it and try
    // again.
    EXPECT_EQ(dm.Registro().asString(QStringLiteral("NOMBRE")), QStringLiteral("Neumáticos"));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM FAMILIAS")), 1);
}

TEST_F(Articulos, PrimerArticuloConCodigoYReferenciaUnoYSusPreciosEnUnaTransaccion)
{
    const int codigo = nuevoArticulo(database.connection(), QStringLiteral("Filtro de aceite"), {{1, "12.5"}, {2, "11.75"}});
    EXPECT_EQ(codigo, 1);
    // No reference was entered, so the article's code, 1, is stored as its reference.
    EXPECT_EQ(valor(QStringLiteral("SELECT REFERENCIA FROM ARTICULOS WHERE EMPRESA = 1 AND CODIGO = 1")).toString(), QStringLiteral("1"));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOSPRECIOSGRUPOCLIENTE WHERE EMPRESA = 1 AND ARTICULOCODIGO = 1")), 2);
    EXPECT_EQ(importe(QStringLiteral("SELECT PRECIO FROM ARTICULOSPRECIOSGRUPOCLIENTE WHERE CLIENTEGRUPOCODIGO = 2")), C("11.75"));

    // Reopened: only the group without a saved price is offered; a second price for a taken group is refused.
    TDMArticulo dm(database.connection(), 1);
    ASSERT_TRUE(dm.ModificarArticulo(1));
    // Groups 1 and 2 already have prices for the article, which leaves 3 as the one still on
    // offer.
    ASSERT_EQ(dm.GruposLibres().rowCount(), 1);
    EXPECT_EQ(dm.GruposLibres().asInt(QStringLiteral("CODIGO")), 3);
    EXPECT_EQ(dm.Precios().rowCount(), 2);
    // The row in view after opening is Agencias, group 2, although the price for group 1 was
    // entered first. Code using Precios should not count on entry order.
    EXPECT_EQ(dm.Precios().asString(QStringLiteral("NOMBREGRUPO")), QStringLiteral("Agencias"));
    dm.NuevoPrecio();
    dm.Precios().setValue(QStringLiteral("CLIENTEGRUPOCODIGO"), 1);
    // The refusal comes from the module at post, before anything is sent by a save. The rejected
    // row is still being edited, so it is cancelled before another is started.
    EXPECT_THROW(dm.Precios().post(), db::Refused);
    dm.Precios().cancel();
    // A price added and the article cancelled leaves nothing behind.
    dm.NuevoPrecio();
    dm.Precios().setValue(QStringLiteral("CLIENTEGRUPOCODIGO"), 3);
    dm.Precios().setValue(QStringLiteral("PRECIO"), QVariant::fromValue(C("9")));
    dm.Precios().post();
    // Posting is enough to take group 3 off the free list; the article need not be saved first.
    EXPECT_EQ(dm.GruposLibres().rowCount(), 0);
    // Nothing in the article's own record was altered here, so a pending price alone has to count
    // as a change.
    EXPECT_TRUE(dm.HayCambios());
    dm.Cancelar();
    // Still the two prices saved at the start: the posted price for group 3 was undone by
    // Cancelar.
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOSPRECIOSGRUPOCLIENTE")), 2);
}

// Covers two different conflicts: an article held open by another editor, found on opening, and a
// code taken by another new article, found on saving. TextoErrorGuardar must tell them apart by
// the error and give each its own text.
TEST_F(Articulos, ArticuloBloqueadoYCodigoTomadoSeReconocenPorSuCodigoDeError)
{
    nuevoArticulo(database.connection(), QStringLiteral("Pastillas de freno"));
    TDMArticulo uno(database.connection(), 1);
    ASSERT_TRUE(uno.ModificarArticulo(1));
    TDMArticulo otro(database.connection(), 1);
    try {
        // Both modules share one connection, so the conflict is between their edits and not
        // between two logins. It is raised as soon as the article is opened, before the second
        // user can type anything.
        otro.ModificarArticulo(1);
        FAIL() << "a held article opened";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isLockConflict());
        EXPECT_EQ(TDMArticulo::TextoErrorGuardar(e), QStringLiteral("El artículo está siendo editado por otro usuario."));
    }
    // Cancelling the first edit releases the article, and the second module, which failed before,
    // can then open it without being rebuilt.
    uno.Cancelar();
    EXPECT_TRUE(otro.ModificarArticulo(1));
    otro.Cancelar();
    // An article that does not exist is reported by a false result, while a held one throws.
    EXPECT_FALSE(otro.ModificarArticulo(99));

    // Two users creating at once take the same code: the later save is told, keeps its entry.
    TDMArticulo a(database.connection(), 1), b(database.connection(), 1);
    // Article 1 exists, so both modules are offered code 2. Nuevo does not reserve the number, and
    // whichever saves first keeps it.
    a.Nuevo();
    b.Nuevo();
    a.GuardarArticulo();
    b.Articulo().setValue(QStringLiteral("DESCRIPCION"), QStringLiteral("Disco"));
    try {
        b.GuardarArticulo();
        FAIL() << "duplicate saved";
    } catch (const db::Error& e) {
        EXPECT_EQ(TDMArticulo::TextoErrorGuardar(e), QStringLiteral("El código de artículo indicado ya está siendo utilizado."));
    }
    // The record survives the failed save, description included, so the second user does not have
    // to type it again.
    EXPECT_EQ(b.Articulo().asString(QStringLiteral("DESCRIPCION")), QStringLiteral("Disco"));
}

TEST_F(Articulos, EliminarRehusadoEnUsoYLosPreciosSeVanConElArticulo)
{
    nuevoArticulo(database.connection(), QStringLiteral("Aceite 15W40"), {{1, "5"}});
    nuevoArticulo(database.connection(), QStringLiteral("Anticongelante"), {{1, "3"}, {3, "2.5"}});
    // Company 2 has its own article 2 with a price: never touched.
    exec(QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION) VALUES (2, 2, 'Ajeno')"));
    // Shares code 2 and group 1 with a price of company 1, so a delete filtered by article code
    // alone would remove it as well.
    exec(QStringLiteral("INSERT INTO ARTICULOSPRECIOSGRUPOCLIENTE (EMPRESA, ARTICULOCODIGO, CLIENTEGRUPOCODIGO, PRECIO) VALUES (2, 2, 1, 4)"));
    // This purchase note line is the single use of article 1, and enough to block its deletion.
    exec(QStringLiteral("INSERT INTO ALBENTRADALINEAS (EMPRESA, ALBANO, ALBSERIE, ALBNUMERO, CODIGOLINEA, ARTCODIGO) VALUES (1, 2024, 'A', 1, 1, 1)"));
    // Lines of another company or of an issued invoice do not count.
    exec(QStringLiteral("INSERT INTO REPARACIONESLINEAS (EMPRESA, ANO, CODIGO, LINEA, CONCEPTO, ARTCODIGO) VALUES (2, 2024, 1, 1, 'x', 2)"));
    exec(QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ARTCODIGO) VALUES (1, 2024, 'A', 1, 1, 2)"));
    EXPECT_EQ(UsosArticulo(database.connection(), 1, 1), 1);
    // Article 2 does appear in two lines, but one is a repair of company 2 and the other belongs
    // to an invoice, so the count stays at 0 and the article may be deleted.
    EXPECT_EQ(UsosArticulo(database.connection(), 1, 2), 0);

    TDMArticulo dm(database.connection(), 1);
    // No answer is queued for this call, which passes false as second argument. The two calls for
    // article 2 leave that argument out and are each preceded by a scripted answer.
    EXPECT_FALSE(dm.Eliminar(1, false));
    // The refusal is left pending by Eliminar, so it has to be shown before its text is looked for
    // among the dialogs.
    MuestraMensajePendiente();
    EXPECT_TRUE(dialogs.texts().contains(
        QStringLiteral("No se puede eliminar este artículo porque está relacionado con algún albarán o reparación.")));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE EMPRESA = 1 AND CODIGO = 1")), 1);

    // Answering no makes Eliminar return false, and the article must still be there for the next
    // call to delete.
    dialogs.answer(idNo);
    EXPECT_FALSE(dm.Eliminar(2));
    dialogs.answer(idYes);
    EXPECT_TRUE(dm.Eliminar(2));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE EMPRESA = 1 AND CODIGO = 2")), 0);
    // Both prices of article 2 go with it. The checks below make sure that the price of article 1
    // and the rows of company 2 under the same code remain.
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOSPRECIOSGRUPOCLIENTE WHERE EMPRESA = 1 AND ARTICULOCODIGO = 2")), 0);
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOSPRECIOSGRUPOCLIENTE WHERE EMPRESA = 1 AND ARTICULOCODIGO = 1")), 1);
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE EMPRESA = 2")), 1);
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOSPRECIOSGRUPOCLIENTE WHERE EMPRESA = 2")), 1);
}

// The same bar code exists in both companies, so the company must be part of the look-up. Blanks
// around the typed code are ignored, and a null code finds nothing.
TEST_F(Articulos, ArticuloPorCodigoOCodigoDeBarras)
{
    exec(QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION, BARCODE, PRECIOACTUAL, PRECIOCOSTE) "
                        "VALUES (1, 4, 'Bombilla H7', '8412345678905', 6.5, 3.1234)"));
    exec(QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION, BARCODE) VALUES (2, 4, 'Ajena', '8412345678905')"));
    const auto a = LeeArticulo(database.connection(), 1, 4);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Descripcion, QStringLiteral("Bombilla H7"));
    EXPECT_EQ(a->PrecioActual, C("6.5"));
    // Amounts keep four decimals, so a cost of 3.1234 comes back without being rounded to cents.
    EXPECT_EQ(a->PrecioCoste, C("3.1234"));
    const auto b = LeeArticuloPorCodigoBarras(database.connection(), 1, QStringLiteral(" 8412345678905 "));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Codigo, 4);
    EXPECT_EQ(b->Descripcion, QStringLiteral("Bombilla H7"));
    EXPECT_FALSE(LeeArticulo(database.connection(), 1, 5));
    EXPECT_FALSE(LeeArticuloPorCodigoBarras(database.connection(), 1, QString()));
}

// Three routes lead from a bar code to an article: the stand-alone read, the purchase note line
// and the repair line. They must agree, or the same scan would give different articles depending
// on the screen.
TEST_F(Articulos, LineasDelTallerYConsultaSueltaEncuentranElMismoArticulo)
{
    // Two articles share a bar code (the lowest code wins); a stored bar code with blanks after
    // it; another company's article with the same bar code.
    exec(QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION, BARCODE, PRECIOACTUAL, PRECIOCOSTE) "
                        "VALUES (1, 9, 'Segunda', '777', 2, 1)"));
    exec(QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION, BARCODE, PRECIOACTUAL, PRECIOCOSTE) "
                        "VALUES (1, 3, 'Primera', '777', 4, 3)"));
    exec(QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION, BARCODE) VALUES (1, 5, 'Con blancos', 'AB12  ')"));
    exec(QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION, BARCODE) VALUES (2, 1, 'Ajena', '888')"));
    TAjustesEmpresa ajustes = LeeAjustesEmpresa(database.connection(), 1);
    TDMAlbEntrada albaranes(database.connection(), ajustes);
    TDmReparaciones reparaciones(database.connection(), ajustes);

    struct Caso { const char* tecleado; int codigo; const char* guardado; };
    for (const Caso& c : {Caso{"777", 3, "777"}, Caso{" 777\t", 3, "777"}, Caso{"AB12", 5, "AB12"}, Caso{"AB12 ", 5, "AB12"},
                          Caso{"888", 0, ""}, Caso{"77", 0, ""}, Caso{"   ", 0, ""}, Caso{"", 0, ""}}) {
        const QString tecleado = QString::fromUtf8(c.tecleado);
        const auto suelto = LeeArticuloPorCodigoBarras(database.connection(), 1, tecleado);
        // Code 0 stands for "no article", which lets the empty result and the untouched lines be
        // compared with one expected number.
        EXPECT_EQ(suelto ? suelto->Codigo : 0, c.codigo) << c.tecleado;
        TLineaAlbEntrada compra;
        albaranes.AsignaBarcode(compra, tecleado);
        EXPECT_EQ(compra.ArtCodigo, c.codigo) << c.tecleado;
        // The line keeps the trimmed code, not the typed text. When no article is found it ends up
        // with an empty bar code, so a mistyped one does not stay on the line.
        EXPECT_EQ(compra.Barcode, QString::fromUtf8(c.guardado)) << c.tecleado;
        TLineaReparacion venta;
        reparaciones.AsignaBarcode(venta, tecleado);
        EXPECT_EQ(venta.ArtCodigo, c.codigo) << c.tecleado;
        EXPECT_EQ(venta.Barcode, QString::fromUtf8(c.guardado)) << c.tecleado;
    }
    // By code: the same article whichever way it is read; another company's is none.
    for (int codigo : {3, 9, 5}) {
        const auto suelto = LeeArticulo(database.connection(), 1, codigo);
        const TDatosArticulo* cacheado = albaranes.Articulos().PorCodigo(codigo);
        // Stops the test before the null pointer or empty result would be dereferenced below.
        ASSERT_TRUE(suelto && cacheado) << codigo;
        EXPECT_EQ(suelto->Descripcion, cacheado->Descripcion);
        EXPECT_EQ(suelto->PrecioActual, cacheado->PrecioActual);
        EXPECT_EQ(suelto->PrecioCoste, cacheado->PrecioCoste);
    }
    // Code 1 exists, but in company 2; the stand-alone read gives an empty result and the line
    // modules' look-up a null pointer.
    EXPECT_FALSE(LeeArticulo(database.connection(), 1, 1));
    EXPECT_EQ(reparaciones.Articulos().PorCodigo(1), nullptr);
}

// ---- refuelling ----

TEST(ImportesRepostaje, BaseImpuestoYTotal)
{
    // Amounts are kept as text so that they are parsed exactly, without passing through binary
    // floating point.
    struct Caso {
        const char *litros, *precio, *tipo;
        int decimales;
        const char *base, *impuesto, *total;
    };
    // First row: 40 x 1.25 = 50, 21% of it is 10.5, total 60.5. In the second, adding the rounded
    // parts would give 2.20, while rounding 2.2054 gives 2.21. With decimals 0 or -1 no rounding
    // to company decimals takes place, and just the four decimals of Currency remain, so 0.20049
    // becomes 0.2005.
    const Caso casos[] = {
        {"40", "1.25", "21", 2, "50", "10.5", "60.5"},
        {"1", "2.0049", "10", 2, "2", "0.2", "2.21"},      // total from the unrounded sum 2.2054
        {"1", "2.0049", "10", 0, "2.0049", "0.2005", "2.2054"},
        {"1", "2.0049", "10", -1, "2.0049", "0.2005", "2.2054"},
        {"33.57", "1.459", "21", 4, "48.9786", "10.2855", "59.2641"},
        {"0", "1.5", "21", 2, "0", "0", "0"},
    };
    for (const Caso& c : casos) {
        const TImportesRepostaje i = ImportesRepostaje(C(c.litros), C(c.precio), C(c.tipo), c.decimales);
        EXPECT_EQ(i.Base, C(c.base)) << c.litros << " x " << c.precio;
        EXPECT_EQ(i.Impuesto, C(c.impuesto)) << c.litros << " x " << c.precio;
        EXPECT_EQ(i.Total, C(c.total)) << c.litros << " x " << c.precio;
    }
    // The tax is taken out first and the rest divided by the litres: 121 / 1.21 = 100. Zero litres
    // count as one, which avoids a division by zero; with 2 litres the price is 50. The last check
    // reverses the first row of the table above.
    EXPECT_EQ(PrecioDesdeTotal(C("121"), C("0"), C("21")), C("100"));
    EXPECT_EQ(PrecioDesdeTotal(C("121"), C("2"), C("21")), C("50"));
    EXPECT_EQ(PrecioDesdeTotal(C("60.5"), C("40"), C("21")), C("1.25"));
}

// Adds refuelling data to the article fixture, chosen so that the lists of vehicles, drivers and
// stations each have one valid entry beside others that must be filtered out.
class Repostajes : public Articulos {
protected:
    void SetUp() override
    {
        // Has to come first: it inserts company 1, and the UPDATE that follows would otherwise
        // change no row.
        Articulos::SetUp();
        exec(QStringLiteral("UPDATE EMPRESAS SET DECIMALESCALCULOS = 2, TIPOIMPUESTOPORDEFECTO = 1 WHERE CODIGO = 1"));
        exec(QStringLiteral("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESGASOLINERA) VALUES (1, 3, 'Estación Norte', 1)"));
        exec(QStringLiteral("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESGASOLINERA) VALUES (1, 4, 'Recambios', 0)"));
        exec(QStringLiteral("INSERT INTO PROVEEDORESDIRECCIONES (EMPRESA, PROVEEDOR, CODIGO, DESCRIPCION, DIRECCION, NUMERO, LOCALIDAD, "
                            "PROVINCIA, CODPOSTAL, PAIS) VALUES (1, 3, 1, 'A-7 km 340', 'Autovía A-7', '340', 'Sagunto', 'Valencia', "
                            "'46500', 'ES')"));
        exec(QStringLiteral("INSERT INTO TIPOVEHICULO (NOMBRE, REMOLQUE) VALUES ('Tractora taller', 0)"));
        exec(QStringLiteral("INSERT INTO TIPOVEHICULO (NOMBRE, REMOLQUE) VALUES ('Semirremolque taller', 1)"));
        // Only vehicle 1 qualifies for refuelling: 2 is a trailer, 3 belongs to carrier 6 instead
        // of the company's own carrier 5, and 4 was sold in 2001.
        exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA, TIPO) VALUES (1, 1, '1234ABC', 5, 'Tractora taller')"));
        exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA, TIPO) VALUES (1, 2, 'R-0001', 5, 'Semirremolque taller')"));
        exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA, TIPO) VALUES (1, 3, '9999ZZZ', 6, 'Tractora taller')"));
        exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA, TIPO, FECHAVENTA) "
                            "VALUES (1, 4, '5555BBB', 5, 'Tractora taller', '2001-01-01')"));
        // The second surname is NULL. In SQL, joining text with NULL gives NULL, so the full name
        // must allow for it to come out as "Vicente Ferrer".
        exec(QStringLiteral("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, APELLIDO2, CODTRANSPORTISTA) "
                            "VALUES (1, 1, 'Vicente', 'Ferrer', NULL, 5)"));
        exec(QStringLiteral("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA, FECHADEBAJA) VALUES (1, 2, 'Baja', 5, '2001-01-01')"));
        // Read last, because ajustes is a copy of the settings and would miss the decimals and
        // default tax set by the UPDATE above.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
    }
    TAjustesEmpresa ajustes;
};

// Follows one refuelling from its defaults to the saved row, then a second one whose price is
// worked out from a total. Much of the work is set off by setting fields, so the order of the
// setValue calls is part of what is checked.
TEST_F(Repostajes, NuevoConDefectosImportesYSurtidorPropioSinGasolinera)
{
    exec(QStringLiteral("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, FECHAREPOSTAJE) VALUES (2, 8, '2024-01-01')"));
    TDmRepostaje dm(database.connection(), ajustes);
    dm.AbreListas();
    ASSERT_EQ(dm.Vehiculos().rowCount(), 1);
    EXPECT_EQ(dm.Vehiculos().asString(QStringLiteral("MATRICULA")), QStringLiteral("1234ABC"));
    ASSERT_EQ(dm.Conductores().rowCount(), 1);
    EXPECT_EQ(dm.Conductores().asString(QStringLiteral("NOMCOMPLETO")), QStringLiteral("Vicente Ferrer"));
    ASSERT_EQ(dm.Gasolineras().rowCount(), 1);

    dm.Nuevo();
    db::RecordSet& r = dm.Repostaje();
    // Company 2 already has number 8, which must not push company 1's first refuelling beyond 1.
    EXPECT_EQ(r.asInt(QStringLiteral("CODIGO")), 1);
    EXPECT_EQ(r.asDate(QStringLiteral("FECHAREPOSTAJE")), reloj::hoy());
    EXPECT_EQ(r.asInt(QStringLiteral("SURTIDORPROPIO")), 0);
    // The tax type and rate come from the company settings, 1 and 21, and can still be changed on
    // the record.
    EXPECT_EQ(r.asInt(QStringLiteral("TIPOIMPUESTO")), 1);
    EXPECT_EQ(r.asCurrency(QStringLiteral("TIPOIVA")), C("21"));
    r.setValue(QStringLiteral("VEHICULOCODIGO"), 1);
    r.setValue(QStringLiteral("LITROS"), QVariant::fromValue(C("40")));
    r.setValue(QStringLiteral("PRECIO"), QVariant::fromValue(C("1.25")));
    // No calculation is asked for: setting litres and price is enough to bring the total up to
    // date, 50 plus 10.5.
    EXPECT_EQ(r.asCurrency(QStringLiteral("TOTAL")), C("60.5"));
    r.setValue(QStringLiteral("PROVEEDORCODIGO"), 3);
    // Choosing the supplier fills the list of its addresses, so it has to be set before the
    // address code.
    ASSERT_EQ(dm.Direcciones().rowCount(), 1);
    r.setValue(QStringLiteral("PROVEEDORDIRECCION"), 1);
    // Choosing the address copies its data into the refuelling itself, with street and number
    // joined by a blank.
    EXPECT_EQ(r.asString(QStringLiteral("GASOLINERADIRECCION")), QStringLiteral("Autovía A-7 340"));
    EXPECT_EQ(r.asString(QStringLiteral("GASOLINERAPOBLACION")), QStringLiteral("Sagunto"));
    EXPECT_EQ(r.asString(QStringLiteral("GASOLINERACP")), QStringLiteral("46500"));
    EXPECT_EQ(r.asString(QStringLiteral("GASOLINERAPAISCODIGO")).trimmed(), QStringLiteral("ES"));
    // Set after the station on purpose: saving with the company's own pump must drop the supplier,
    // the address code and the copied address, which the NULL checks below confirm.
    r.setValue(QStringLiteral("SURTIDORPROPIO"), 1);
    ASSERT_TRUE(dm.GuardarRepostaje());
    EXPECT_EQ(valor(QStringLiteral("SELECT BASEIMPONIBLE || '/' || TOTALIMPUESTO || '/' || TOTAL FROM REPOSTAJE WHERE EMPRESA = 1")).toString(),
              QStringLiteral("50.0000/10.5000/60.5000"));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM REPOSTAJE WHERE EMPRESA = 1 AND PROVEEDORCODIGO IS NULL AND PROVEEDORDIRECCION IS NULL "
                                    "AND GASOLINERADIRECCION IS NULL AND GASOLINERACP IS NULL AND GASOLINERAPOBLACION IS NULL "
                                    "AND GASOLINERAPROVINCIA IS NULL AND GASOLINERAPAISCODIGO IS NULL")),
              1);

    // A second one: the total with tax gives the price, amounts rounded to the company's decimals.
    dm.Nuevo();
    EXPECT_EQ(dm.Repostaje().asInt(QStringLiteral("CODIGO")), 2);
    dm.Repostaje().setValue(QStringLiteral("TIPOIVA"), QVariant::fromValue(C("10")));
    dm.Repostaje().setValue(QStringLiteral("LITROS"), QVariant::fromValue(C("1")));
    dm.Repostaje().setValue(QStringLiteral("PRECIO"), QVariant::fromValue(C("2.0049")));
    ASSERT_TRUE(dm.GuardarRepostaje());
    // Base and tax are rounded to two decimals, 2.00 and 0.20, but the total comes from the
    // unrounded 2.2054 and is 2.21. It need not equal the sum of the two stored parts.
    EXPECT_EQ(valor(QStringLiteral("SELECT BASEIMPONIBLE || '/' || TOTALIMPUESTO || '/' || TOTAL FROM REPOSTAJE WHERE EMPRESA = 1 AND CODIGO = 2"))
                  .toString(),
              QStringLiteral("2.0000/0.2000/2.2100"));
    ASSERT_TRUE(dm.Modificar(2));
    // With no litres there is nothing to divide by, so the call sets them to 1. The record's rate
    // is 10, hence 110 / 1.10 = 100 as the price.
    dm.Repostaje().setValue(QStringLiteral("LITROS"), QVariant::fromValue(C("0")));
    dm.PrecioDesdeTotalIvaIncluido(C("110"));
    EXPECT_EQ(dm.Repostaje().asCurrency(QStringLiteral("LITROS")), C("1"));
    EXPECT_EQ(dm.Repostaje().asCurrency(QStringLiteral("PRECIO")), C("100"));
    EXPECT_EQ(dm.Repostaje().asCurrency(QStringLiteral("TOTAL")), C("110"));
    dm.Cancelar();
    // Cancelling discards the calculated price of 100; the stored one is still 2.0049, which also
    // shows that the price itself is not rounded to two decimals.
    EXPECT_EQ(importe(QStringLiteral("SELECT PRECIO FROM REPOSTAJE WHERE EMPRESA = 1 AND CODIGO = 2")), C("2.0049"));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM REPOSTAJE WHERE EMPRESA = 2 AND CODIGO = 8")), 1);
}

// GuardarRepostaje reports failure through its result and a pending message, where the article and
// catalogue modules let the database error through. Callers must therefore check what it returns.
TEST_F(Repostajes, GuardadoFallidoSeCuentaYNadaQuedaEscrito)
{
    TDmRepostaje dm(database.connection(), ajustes);
    dm.Nuevo();
    // Another user takes the number meanwhile.
    exec(QStringLiteral("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, FECHAREPOSTAJE, LITROS) VALUES (1, 1, '2024-05-01', 3)"));
    // 40 litres against the other user's 3 makes it plain afterwards whose row is stored under
    // number 1.
    dm.Repostaje().setValue(QStringLiteral("LITROS"), QVariant::fromValue(C("40")));
    // The number is not renewed on a collision, so the save fails instead of moving on to 2 as a
    // warehouse would.
    EXPECT_FALSE(dm.GuardarRepostaje());
    MuestraMensajePendiente();
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("Ha ocurrido un error guardando el repostaje:\r\n")));
    // The entry is kept for another try.
    EXPECT_TRUE(dm.EnEdicion());
    EXPECT_EQ(dm.Repostaje().asCurrency(QStringLiteral("LITROS")), C("40"));
    EXPECT_EQ(importe(QStringLiteral("SELECT LITROS FROM REPOSTAJE WHERE EMPRESA = 1 AND CODIGO = 1")), C("3"));
    // The same module can save again once the number is changed by hand, without starting a new
    // entry.
    dm.Repostaje().setValue(QStringLiteral("CODIGO"), 2);
    EXPECT_TRUE(dm.GuardarRepostaje());
    EXPECT_EQ(importe(QStringLiteral("SELECT LITROS FROM REPOSTAJE WHERE EMPRESA = 1 AND CODIGO = 2")), C("40"));

    // A date is required.
    dm.Nuevo();
    // Nuevo fills in today's date, so it has to be cleared to reach the check for a missing one.
    dm.Repostaje().clear(QStringLiteral("FECHAREPOSTAJE"));
    EXPECT_FALSE(dm.GuardarRepostaje());
    // The rows are the other user's and the retried one; the entry without a date added none.
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM REPOSTAJE")), 2);
}

TEST_F(Repostajes, ListaPorAnoYEliminar)
{
    TDMRepostajes lista(database.connection(), 1);
    // Asked before and after the inserts on the same object, so the years must be read afresh and
    // not remembered from the first call.
    EXPECT_TRUE(lista.Anos().isEmpty());
    exec(QStringLiteral("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, FECHAREPOSTAJE, VEHICULOCODIGO, CONDUCTORCODIGO, PROVEEDORCODIGO, TIPOIMPUESTO, "
                        "GASOLINERAPAISCODIGO) VALUES (1, 1, '2023-03-01', 1, 1, 3, 1, 'ES')"));
    exec(QStringLiteral("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, FECHAREPOSTAJE) VALUES (1, 2, '2024-03-01')"));
    exec(QStringLiteral("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, FECHAREPOSTAJE) VALUES (2, 3, '2022-03-01')"));
    // Years come in ascending order, and 2022 is missing because its one refuelling belongs to
    // company 2.
    EXPECT_EQ(lista.Anos(), (QStringList{QStringLiteral("2023"), QStringLiteral("2024")}));
    // Year 0 means no filter by year, so both refuellings of company 1 are listed.
    lista.AbreAno(0);
    // All rows are fetched before counting, so that rowCount covers the whole result and not just
    // the part loaded so far.
    lista.Lista().fetchAll();
    EXPECT_EQ(lista.Lista().rowCount(), 2);
    lista.AbreAno(2023);
    lista.Lista().fetchAll();
    ASSERT_EQ(lista.Lista().rowCount(), 1);
    // The row stores codes for vehicle, driver, supplier and tax type; the list has to supply
    // their names.
    EXPECT_EQ(lista.Lista().asString(QStringLiteral("MATRICULA")), QStringLiteral("1234ABC"));
    EXPECT_EQ(lista.Lista().asString(QStringLiteral("NOMBRECONDUCTOR")), QStringLiteral("Vicente Ferrer"));
    EXPECT_EQ(lista.Lista().asString(QStringLiteral("NOMBREPROVEEDOR")), QStringLiteral("Estación Norte"));
    EXPECT_EQ(lista.Lista().asString(QStringLiteral("TIPOIMPUESTONOMBRE")), QStringLiteral("IVA"));
    EXPECT_EQ(lista.Lista().asString(QStringLiteral("GASOLINERAPAIS")),
              valor(QStringLiteral("SELECT NOMBRE FROM PAISES WHERE CODIGO = 'ES'")).toString());
    // Without this, the comparison above would also pass if the country were absent from PAISES
    // and both texts were empty.
    EXPECT_FALSE(lista.Lista().asString(QStringLiteral("GASOLINERAPAIS")).isEmpty());

    TDmRepostaje dm(database.connection(), ajustes);
    // The module works with company 1's settings. Its number 2 goes, leaving number 1 and the
    // refuelling of company 2.
    EXPECT_TRUE(dm.Eliminar(2));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM REPOSTAJE")), 2);
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM REPOSTAJE WHERE EMPRESA = 2")), 1);
}
