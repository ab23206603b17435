// The quotation and delivery-note windows of the assembled program, opened from the main menu on
// the demo company: their year, series and number editors renumber as the invoice window's do,
// the totals panel shows per bracket what is stored for a document with two VAT rates and a
// surcharge, and the delivery note's page "Gestión" stores the invoice key; pictures of both.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "base/Currency.h"
#include "core/Mensajes.h"
#include "core/ui/Principal.h"
#include "sales/ui/VentanaDocumentoVenta.h"
#include "sales/ui/VentanaFactura.h"
#include "sales/ui/VentanasPresupuestos.h"
#include "testsupport/XlsxSheet.h"
#include "widgets/GridView.h"
#include "widgets/ListWindow.h"
#include "widgets/VelEditComboButton.h"

namespace {

void asienta()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The pop-up menu `abre` opens, its entries read and those named in `elige` triggered.
QStringList eligeEnMenu(const std::function<void()>& abre, const QStringList& elige)
{
    QStringList ofrecidas;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QList<QAction*> elegidas;
        for (QAction* a : menu->actions()) {
            ofrecidas << a->text();
            if (elige.contains(a->text())) elegidas << a;
        }
        menu->close();
        for (QAction* a : elegidas) a->trigger();
    });
    abre();
    asienta();
    return ofrecidas;
}

// What a clerk types into an editor, then leaving it.
void teclea(QLineEdit* e, const QString& texto)
{
    e->selectAll();
    e->setText(texto);
    emit e->editingFinished();
    asienta();
}

Currency cifra(const QString& texto)
{
    return texto.trimmed().isEmpty() ? Currency() : Currency::parseDisplay(texto.trimmed().toStdString()).value_or(Currency::fromInt(-999999));
}

class DocumentosVentaPrograma : public ProgramaDemo {
protected:
    void SetUp() override
    {
        ProgramaDemo::SetUp();
        if (HasFatalFailure()) return;
        // The demo's documents folder, as the shipped demo makes it, so the delivery note's
        // documents page can file there.
        ASSERT_TRUE(QDir(carpetas.path()).mkpath(QStringLiteral("Documentos")));
        ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
        dialogs.shown.clear();
        principal = std::make_unique<TfrmPrincipal>(seguridad.get(), perfil.get());
        principal->setGeometry(0, 0, 1366, 768);
        principal->ModoLineas = QStringLiteral("Rejilla");   // the clerk's preference: lines typed in the grid
        principal->show();
        cliente = testsupport::scalar(database.connection(), QStringLiteral("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1")).toInt();
        testsupport::exec(database.connection(), QStringLiteral("UPDATE CLIENTES SET TIPORE = 5.2 WHERE EMPRESA = 1 AND CODIGO = %1").arg(cliente));
    }
    void TearDown() override
    {
        if (principal)
            for (QMdiSubWindow* s : principal->AreaTrabajo->subWindowList()) {
                dialogs.answer(6);
                s->close();
            }
        asienta();
        principal.reset();
        ProgramaDemo::TearDown();
    }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }

    // The list of the menu item, and the window its "Nuevo" (or "Modificar" on `clave`) opens.
    template <class W>
    W* abre(const char* accion, const char* lista, const char* ventana, const QVariantMap& clave = {})
    {
        principal->Accion(QString::fromLatin1(accion))->trigger();
        asienta();
        auto* l = qobject_cast<widgets::ListWindow*>(principal->DevuelveChild(QString::fromLatin1(lista)));
        if (!l) return nullptr;
        if (clave.isEmpty()) {
            l->nuevo->trigger();
        } else {
            if (auto* d = qobject_cast<sales::TfrmDocumentosVentaPrincipal*>(l)) {
                d->anos->setCurrentIndex(d->anos->findText(QStringLiteral("Todos")));
                d->RefrescaGrid();
            }
            if (!l->focusKey(clave)) return nullptr;
            l->updateActions();
            l->modificar->trigger();
        }
        asienta();
        return qobject_cast<W*>(principal->DevuelveChild(QString::fromLatin1(ventana)));
    }
    // The customer chosen and one line per (units, price, VAT rate, disbursement) typed in the grid.
    struct Linea {
        const char* unidades;
        const char* precio;
        const char* iva;
        int suplido = 0;
    };
    void rellena(sales::TfrmDocumentoVenta& w, db::RecordSet& lineas, std::initializer_list<Linea> filas)
    {
        w.cliente->Edit()->setText(QString::number(cliente));
        w.cliente->UpdateRecord();   // as leaving the lookup does
        asienta();
        for (const Linea& f : filas) {
            w.nuevaLinea->click();
            lineas.setValue("CONCEPTO", QStringLiteral("Portes"));
            lineas.setValue("UNIDADES", QVariant::fromValue(*Currency::parse(f.unidades)));
            lineas.setValue("PRECIO", QVariant::fromValue(*Currency::parse(f.precio)));
            lineas.setValue("TIPOIVA", QVariant::fromValue(*Currency::parse(f.iva)));
            lineas.setValue("SUPLIDO", f.suplido);
            w.aceptarLinea->click();
        }
        asienta();
    }
    void foto(QWidget& w, const char* nombre)
    {
        auto* marco = qobject_cast<QMdiSubWindow*>(w.parentWidget());
        QWidget& cuadro = marco ? static_cast<QWidget&>(*marco) : w;
        asienta();
        const QString fichero = QString::fromLatin1(nombre) + QStringLiteral(".png");
        const QString destino = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                                    ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/") + fichero
                                    : QDir::temp().filePath(fichero);
        QDir().mkpath(QFileInfo(destino).absolutePath());
        EXPECT_TRUE(cuadro.grab().toImage().save(destino)) << destino.toStdString();
    }

    std::unique_ptr<TfrmPrincipal> principal;
    int cliente = 0;
};

struct Clase {
    const char* nombre;
    const char* accion;
    const char* lista;
    const char* ventana;
    const char* tabla;
    const char* palabra;
    // The key editors are shown by a double click on the code (else always).
    bool dobleClic;
};

const Clase kClases[] = {
    {"invoice", "MnuFacturas", "frmFacturasPrincipal", "frmFactura", "FACTURAS", "factura", true},
    {"delivery note", "MnuAlbaranes", "frmAlbaranesPrincipal", "frmAlbaran", "ALBARANES", "albarán", true},
    {"quotation", "MnuPresupuestos", "frmPresupuestosPrincipal", "frmPresupuesto", "PRESUPUESTOS", "presupuesto", false},
};

} // namespace

// A new document of each window, its key typed in its editors: another series takes that series'
// next number, a number in use or none is refused with the window's word and the number stays,
// a free one is kept. The company's default series of delivery notes and quotations is left
// empty: the series editor is where the clerk chooses one.
TEST_F(DocumentosVentaPrograma, NumberEditorsRenumberAsTheInvoiceWindowDoes)
{
    exec(QStringLiteral("UPDATE EMPRESAS SET SERIEALBARANES = NULL, SERIEPRESUPUESTOS = NULL WHERE CODIGO = 1"));
    ASSERT_TRUE(empresa->BuscarDatosEmpresa());
    for (const Clase& c : kClases) {
        SCOPED_TRACE(c.nombre);
        exec(QStringLiteral("INSERT INTO %1 (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2026, 'B', 7)").arg(QString::fromLatin1(c.tabla)));
        auto* w = abre<widgets::DocumentWindow>(c.accion, c.lista, c.ventana);
        ASSERT_TRUE(w) << dialogs.texts().join(u'|').toStdString();
        ASSERT_TRUE(w->claveAno && w->claveSerie && w->claveNumero);
        EXPECT_EQ(w->claveSerie->isVisibleTo(w), !c.dobleClic);
        if (c.dobleClic) {
            QLabel* codigo = w->findChild<QLabel*>(c.nombre == std::string("invoice") ? QStringLiteral("dbtxtCODIGO")
                                                                                        : QStringLiteral("dbtxtCodAlbCompleto"));
            ASSERT_TRUE(codigo);
            QTest::mouseDClick(codigo, Qt::LeftButton);
            EXPECT_TRUE(w->claveSerie->isVisibleTo(w)) << "the double click on the code shows the editors";
        }
        if (c.nombre != std::string("invoice")) {
            EXPECT_TRUE(w->claveAno->isReadOnly()) << "the year follows the date";
            EXPECT_EQ(w->claveSerie->text(), QString()) << "no default series";
            EXPECT_FALSE(w->claveNumero->text().isEmpty());
        }
        const QString palabra = QString::fromUtf8(c.palabra);
        asienta();
        struct Paso {
            QLineEdit* editor;
            const char* tecleado;
            const char* numero;   // the number shown afterwards
            QString aviso;        // the warning told, if any
        };
        const Paso pasos[] = {
            {w->claveSerie, "B", "8", {}},
            {w->claveNumero, "7", "8", QStringLiteral("El número de %1 indicado ya está siendo utilizado.").arg(palabra)},
            {w->claveNumero, "30", "30", {}},
            {w->claveNumero, "", "30", QStringLiteral("El número de %1 no debe estar en blanco.").arg(palabra)},
        };
        for (const Paso& paso : pasos) {
            SCOPED_TRACE(paso.tecleado);
            dialogs.shown.clear();
            teclea(paso.editor, QString::fromLatin1(paso.tecleado));   // a deferred warning is shown meanwhile
            EXPECT_EQ(w->claveNumero->text(), QString::fromLatin1(paso.numero));
            EXPECT_EQ(w->records()->value(QStringLiteral("NUMERO")).toInt(), QString::fromLatin1(paso.numero).toInt());
            EXPECT_EQ(w->claveSerie->text(), QStringLiteral("B"));
            if (paso.aviso.isEmpty()) {
                EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(u'|').toStdString();
            } else {
                EXPECT_TRUE(dialogs.texts().contains(paso.aviso)) << dialogs.texts().join(u'|').toStdString();
            }
        }
        dialogs.answer(6);   // Yes, drop it
        w->close();
        asienta();
    }
}

// A saved delivery note and a saved quotation moved to another series and back: the note is
// numbered again after the last of its series (its own number counts), the quotation takes its
// own number back; saved, each keeps what it shows.
TEST_F(DocumentosVentaPrograma, NumberEditorsOfASavedDocumentBackOnItsSeries)
{
    const struct {
        const Clase& clase;
        int vuelta;   // the number once back on series B
    } casos[] = {{kClases[1], 31}, {kClases[2], 30}};
    for (const auto& caso : casos) {
        const Clase& c = caso.clase;
        SCOPED_TRACE(c.nombre);
        const QString tabla = QString::fromLatin1(c.tabla);
        exec(QStringLiteral("INSERT INTO %1 (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, 2026, 'B', 30, TIMESTAMP '2026-06-01 00:00:00')").arg(tabla));
        exec(QStringLiteral("INSERT INTO %1LINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, SUBTOTAL, "
                            "IMPORTE, TIPOIVA, SUPLIDO, IMPRIMIBLE) VALUES (1, 2026, 'B', 30, 1, 1, 'Portes', 1, 10, 10, 10, 21, 0, 1)").arg(tabla));
        auto* w = abre<sales::TfrmDocumentoVenta>(c.accion, c.lista, c.ventana,
                                                   {{QStringLiteral("ANO"), 2026}, {QStringLiteral("SERIE"), QStringLiteral("B")}, {QStringLiteral("NUMERO"), 30}});
        ASSERT_TRUE(w) << dialogs.texts().join(u'|').toStdString();
        w->MuestraEditsClave(true);
        teclea(w->claveSerie, QStringLiteral("C"));
        EXPECT_EQ(w->claveNumero->text(), QStringLiteral("1"));
        teclea(w->claveSerie, QStringLiteral("B"));
        EXPECT_EQ(w->claveNumero->text(), QString::number(caso.vuelta));
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        asienta();
        EXPECT_FALSE(principal->DevuelveChild(QString::fromLatin1(c.ventana))) << dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(valor(QStringLiteral("SELECT LIST(NUMERO) FROM %1 WHERE EMPRESA = 1 AND ANO = 2026 AND SERIE = 'B'").arg(tabla)).toString(),
                  QString::number(caso.vuelta));
        EXPECT_EQ(valor(QStringLiteral("SELECT LIST(NUMERO) FROM %1LINEAS WHERE EMPRESA = 1 AND ANO = 2026 AND SERIE = 'B'").arg(tabla)).toString(),
                  QString::number(caso.vuelta))
            << "the lines follow";
    }
}

// A document of two VAT rates, a header discount, the customer's surcharge, a withholding and a
// disbursement, typed in its window and saved: reopened, the panel shows per bracket the stored
// subtotal, base, rate, VAT and surcharge, and the stored totals, and its figures add up.
TEST_F(DocumentosVentaPrograma, TotalsPanelByBracketShowsTheStoredTotals)
{
    for (const Clase& c : {kClases[1], kClases[2]}) {
        SCOPED_TRACE(c.nombre);
        const QString tabla = QString::fromLatin1(c.tabla);
        auto* w = abre<sales::TfrmDocumentoVenta>(c.accion, c.lista, c.ventana);
        ASSERT_TRUE(w) << dialogs.texts().join(u'|').toStdString();
        auto* lista = qobject_cast<sales::TfrmDocumentosVentaPrincipal*>(principal->DevuelveChild(QString::fromLatin1(c.lista)));
        ASSERT_TRUE(lista);
        rellena(*w, lista->Modulo().Lineas(), {{"3", "123.4567", "21"}, {"2", "45.6789", "10"}, {"1", "12.3456", "21"}, {"1", "30", "21", 1}});
        EXPECT_EQ(w->recargo->text(), QStringLiteral("5,20")) << "the customer's surcharge";
        teclea(w->descuento, QStringLiteral("2,5"));
        teclea(w->irpf, QStringLiteral("1"));
        const QVariantMap clave{{QStringLiteral("ANO"), w->records()->value(QStringLiteral("ANO"))},
                                {QStringLiteral("SERIE"), w->records()->value(QStringLiteral("SERIE"))}};
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        asienta();
        ASSERT_FALSE(principal->DevuelveChild(QString::fromLatin1(c.ventana))) << dialogs.texts().join(u'|').toStdString();
        const int numero = valor(QStringLiteral("SELECT MAX(NUMERO) FROM %1 WHERE EMPRESA = 1 AND ANO = %2 AND SERIE = '%3'")
                                     .arg(tabla, clave.value("ANO").toString(), clave.value("SERIE").toString())).toInt();
        QVariantMap reabre = clave;
        reabre.insert(QStringLiteral("NUMERO"), numero);
        w = abre<sales::TfrmDocumentoVenta>(c.accion, c.lista, c.ventana, reabre);
        ASSERT_TRUE(w);
        const QString donde = QStringLiteral(" FROM %1 WHERE EMPRESA = 1 AND ANO = %2 AND SERIE = '%3' AND NUMERO = %4")
                                  .arg(tabla, clave.value("ANO").toString(), clave.value("SERIE").toString()).arg(numero);
        const auto guardado = [&](const QString& campo) { return valor(QStringLiteral("SELECT ") + campo + donde); };
        // Two brackets used, the others empty.
        const char* columnas[] = {"SUBTOTAL", "BASE", "TIPOIVA", "IVA", "RE"};
        Currency iva, recargo;
        for (int t = 0; t < 4; ++t)
            for (int k = 0; k < 5; ++k) {
                const QString campo = QString::fromLatin1(columnas[k]) + QString::number(t + 1);
                const QVariant v = guardado(campo);
                SCOPED_TRACE(campo.toStdString());
                EXPECT_EQ(v.isNull(), t >= 2);
                EXPECT_EQ(w->tramos[t][k]->text().isEmpty(), v.isNull());
                if (!v.isNull()) {
                    EXPECT_EQ(cifra(w->tramos[t][k]->text()), v.value<Currency>()) << w->tramos[t][k]->text().toStdString();
                }
                if (k == 3) iva += cifra(w->tramos[t][k]->text());
                if (k == 4) recargo += cifra(w->tramos[t][k]->text());
            }
        EXPECT_FALSE(recargo.isZero()) << "a surcharge on both brackets";
        const struct {
            QLabel* etiqueta;
            const char* campo;
        } totales[] = {{w->baseImponible, "BASEIMPONIBLE"}, {w->totalIva, "IVATOTAL"}, {w->totalIrpf, "IRPFTOTAL"},
                       {w->totalSuplidos, "TOTALSUPLIDO"}, {w->total, "TOTAL"}};
        for (const auto& t : totales)
            EXPECT_EQ(cifra(t.etiqueta->text()), guardado(QString::fromLatin1(t.campo)).value<Currency>()) << t.campo << ": " << t.etiqueta->text().toStdString();
        // The panel adds up: the VAT total carries the surcharge, the total the rest.
        Currency bases;
        for (int t = 0; t < 2; ++t) bases += cifra(w->tramos[t][1]->text());
        EXPECT_EQ(bases, cifra(w->baseImponible->text()));
        EXPECT_EQ(iva + recargo, cifra(w->totalIva->text()));
        EXPECT_EQ(cifra(w->baseImponible->text()) + cifra(w->totalIva->text()) - cifra(w->totalIrpf->text()) + cifra(w->totalSuplidos->text()),
                  cifra(w->total->text()));
        foto(*w, c.nombre == std::string("quotation") ? "presupuesto" : "albaran");
        dialogs.answer(6);
        w->close();
        asienta();
    }
}

// The delivery note's page "Gestión": the invoice key typed there is stored (the note then is an
// invoiced one, shown read-only with that key), and the second memo is the description's text.
TEST_F(DocumentosVentaPrograma, GestionPageStoresTheInvoiceKey)
{
    auto* w = abre<sales::TfrmDocumentoVenta>("MnuAlbaranes", "frmAlbaranesPrincipal", "frmAlbaran");
    ASSERT_TRUE(w);
    auto* lista = qobject_cast<sales::TfrmDocumentosVentaPrincipal*>(principal->DevuelveChild(QStringLiteral("frmAlbaranesPrincipal")));
    ASSERT_TRUE(lista);
    rellena(*w, lista->Modulo().Lineas(), {{"1", "100", "21"}});
    ASSERT_TRUE(w->facturaAno && w->facturaSerie && w->facturaNumero && w->observaciones && w->descripcion);
    EXPECT_EQ(w->paginas->tabText(1), QString::fromUtf8("Gestión"));
    w->paginas->setCurrentIndex(1);
    teclea(w->facturaAno, QStringLiteral("2026"));
    teclea(w->facturaSerie, QStringLiteral("F"));
    teclea(w->facturaNumero, QStringLiteral("12"));
    w->observaciones->setPlainText(QString::fromUtf8("Entregar en muelle 3"));
    EXPECT_EQ(w->descripcion->toPlainText(), QString::fromUtf8("Entregar en muelle 3")) << "one text in both memos";
    foto(*w, "albaran-gestion");
    const int numero = int(w->records()->asInt(QStringLiteral("NUMERO")));
    const QString serie = w->records()->asString(QStringLiteral("SERIE"));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    asienta();
    ASSERT_FALSE(principal->DevuelveChild(QStringLiteral("frmAlbaran"))) << dialogs.texts().join(u'|').toStdString();
    const QString donde = QStringLiteral(" FROM ALBARANES WHERE EMPRESA = 1 AND ANO = 2026 AND SERIE = '%1' AND NUMERO = %2").arg(serie).arg(numero);
    EXPECT_EQ(valor(QStringLiteral("SELECT FACTURAANO || '/' || FACTURASERIE || '/' || FACTURANUMERO") + donde).toString(), "2026/F/12");
    EXPECT_EQ(valor(QStringLiteral("SELECT OBSERVACIONES") + donde).toString(), QString::fromUtf8("Entregar en muelle 3"));

    w = abre<sales::TfrmDocumentoVenta>("MnuAlbaranes", "frmAlbaranesPrincipal", "frmAlbaran",
                                         {{QStringLiteral("ANO"), 2026}, {QStringLiteral("SERIE"), serie}, {QStringLiteral("NUMERO"), numero}});
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->SoloLectura()) << "an invoiced note";
    EXPECT_EQ(w->facturaAno->text() + u'/' + w->facturaSerie->text() + u'/' + w->facturaNumero->text(), QStringLiteral("2026/F/12"));
    EXPECT_FALSE(w->facturaNumero->isEnabled());
}

// An invoice line of a trip brings the trip's columns: its plate falls back to the admission
// vehicle's, the container type and carrier by name, the goods description, the second order;
// the lines grid offers the container type and the goods description, and its pop-up exports
// the lines, those columns shown, to the spreadsheet the clerk names.
TEST_F(DocumentosVentaPrograma, InvoiceLinesBringTheTripsColumnsAndTheGridExportsThem)
{
    const int numero = valor(QStringLiteral("SELECT MAX(NUMERO) FROM FACTURAS WHERE EMPRESA = 1 AND ANO = 2026 AND SERIE = 'T'")).toInt();
    ASSERT_GT(numero, 0);
    const QString linea = QStringLiteral(" FROM FACTURASLINEAS WHERE EMPRESA = 1 AND ANO = 2026 AND SERIE = 'T' AND NUMERO = %1 AND CODIGOLINEA = 1").arg(numero);
    const int viajeAno = valor(QStringLiteral("SELECT ALBANO") + linea).toInt();
    const int viaje = valor(QStringLiteral("SELECT ALBNUMERO") + linea).toInt();
    ASSERT_GT(viaje, 0);
    const int vehiculo = valor(QStringLiteral("SELECT MIN(CODIGO) FROM VEHICULOS WHERE EMPRESA = 1 AND MATRICULA IS NOT NULL")).toInt();
    const QString matricula = valor(QStringLiteral("SELECT MATRICULA FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = %1").arg(vehiculo)).toString();
    exec(QStringLiteral("INSERT INTO TIPOCONTENEDORES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 977, 'Open top 40')"));
    exec(QStringLiteral("UPDATE VIAJES SET VEHICULOMATRICULA = NULL, VEHICULOADMISIONCODIGO = %1, CONTENEDORTIPO = 977, "
                        "MERCANCIADESCRIPCION = 'Azulejos en palés', ORDER2CLIENTE = 'PO-7781' WHERE EMPRESA = 1 AND ANO = %2 AND CODIGO = %3")
             .arg(vehiculo).arg(viajeAno).arg(viaje));
    const QString transportista = valor(QStringLiteral("SELECT T.NOMBRE FROM VIAJES V JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA "
                                                       "AND T.CODIGO = V.CODTRANSPORTISTA WHERE V.EMPRESA = 1 AND V.ANO = %1 AND V.CODIGO = %2")
                                      .arg(viajeAno).arg(viaje)).toString();

    auto* w = abre<sales::TfrmFactura>("MnuFacturas", "frmFacturasPrincipal", "frmFactura",
                                {{QStringLiteral("ANO"), 2026}, {QStringLiteral("SERIE"), QStringLiteral("T")}, {QStringLiteral("NUMERO"), numero}});
    ASSERT_TRUE(w) << dialogs.texts().join(u'|').toStdString();
    db::RecordSet* l = w->lineas->records();
    ASSERT_TRUE(l && l->locate({{QStringLiteral("CODIGOLINEA"), 1}}));
    const struct {
        const char* campo;
        QString esperado;
    } columnas[] = {
        {"MATRICULA", matricula},
        {"VIAJECONTENEDORTIPO", QStringLiteral("Open top 40")},
        {"VIAJEMERCANCIADESCRIPCION", QString::fromUtf8("Azulejos en palés")},
        {"VIAJEORDER2CLIENTE", QStringLiteral("PO-7781")},
        {"VIAJENOMBRETRANSPORTISTA", transportista},
    };
    for (const auto& c : columnas)
        EXPECT_EQ(l->value(QString::fromLatin1(c.campo)).toString(), c.esperado) << c.campo;

    const QStringList opcionales{QStringLiteral("Tipo contenedor"), QString::fromUtf8("Descripción mercancía")};
    const QStringList cabecera = eligeEnMenu([&] { emit w->lineas->horizontalHeader()->customContextMenuRequested(QPoint(5, 5)); }, opcionales);
    for (const QString& o : opcionales) EXPECT_TRUE(cabecera.contains(o)) << o.toStdString();
    QTemporaryDir carpeta;
    const QString fichero = carpeta.filePath(QStringLiteral("lineas.xlsx"));
    dialogs.files.push_back(fichero);
    const QStringList menu = eligeEnMenu(
        [&] {
            QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), w->lineas->viewport()->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(w->lineas->viewport(), &e);
        },
        {QStringLiteral("Exportar a Excel")});
    EXPECT_EQ(menu.value(0), QStringLiteral("Exportar a Excel"));
    ASSERT_TRUE(QFileInfo::exists(fichero)) << dialogs.texts().join(u'|').toStdString();
    const testsupport::Sheet hoja = testsupport::readSheet(fichero);
    ASSERT_GE(hoja.cells.size(), 2);
    QStringList titulos, primera;
    for (const auto& c : hoja.cells[0]) titulos << c.second;
    for (const auto& c : hoja.cells[1]) primera << c.second;
    for (const QString& o : opcionales) EXPECT_TRUE(titulos.contains(o)) << titulos.join(u'|').toStdString();
    EXPECT_TRUE(primera.contains(QStringLiteral("Open top 40"))) << primera.join(u'|').toStdString();
    EXPECT_TRUE(primera.contains(QString::fromUtf8("Azulejos en palés"))) << primera.join(u'|').toStdString();
}
