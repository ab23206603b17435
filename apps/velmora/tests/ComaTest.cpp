// Every edit window of the main menu, opened from its list on the demo company through the
// program's own assembly, with a decimal comma typed into each of its number editors at the
// column's full scale: the record keeps exactly what was typed, the saved row holds it, the
// window shows it again and an untouched "Aceptar" afterwards writes nothing.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>

#include "apps/velmora/tests/CambiosDesde.h"
#include "apps/velmora/tests/ListasVacias.h"
#include "apps/velmora/tests/ProgramaDemo.h"
#include "apps/velmora/tests/VentanasPrograma.h"
#include "base/Currency.h"
#include "core/ui/Principal.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/Clientes.h"
#include "masterdata/Transportistas.h"
#include "sales/DModDocumentoVenta.h"
#include "sales/DModFacturas.h"
#include "trips/DModViajes.h"
#include "logistics/ui/PanelLineasTaller.h"
#include "logistics/ui/VentanaAlbaranLogistica.h"
#include "logistics/ui/VentanasAlbEntrada.h"
#include "logistics/ui/VentanasReparaciones.h"
#include "treasury/ui/Cheques.h"
#include "treasury/ui/RemRemesa.h"
#include "sales/ui/FacturacionViajes.h"
#include "db/SameValue.h"
#include "widgets/ColumnFormat.h"
#include "widgets/FieldBinder.h"
#include "widgets/ListWindow.h"
#include "widgets/VelEditComboButton.h"

using ventanas_programa::AceptaModales;
using ventanas_programa::botonAceptar;
using ventanas_programa::ventanasAbiertas;

namespace {

// Edit windows of the menu whose editors are not on the kit's binder: they edit a record of their
// module's own rather than a record set, and the sweep cannot tell their fields from their
// editors. Each with the reason; their number editors are typed into by the table of the
// own-record windows' test after the sweep.
const QHash<QString, QString>& fueraDelKit()
{
    static const QHash<QString, QString> ventanas{
        {QStringLiteral("frmLogisticaAlbaranesEntradaPrincipal"), QStringLiteral("logistics goods-in notes: editors over the note's own record; its price and its line window's quantity, amount, weight and volume typed by the own-record windows' test")},
        {QStringLiteral("frmLogisticaAlbaranesSalidaPrincipal"), QStringLiteral("logistics goods-out notes: editors over the note's own record; its price and its line window's quantity typed by the own-record windows' test")},
        {QStringLiteral("frmAlbEntradaPrincipal"), QStringLiteral("goods-received notes: editors over the note's own record; its line window's quantity, price and discount typed by the own-record windows' test")},
        {QStringLiteral("frmReparacionesPrincipal"), QStringLiteral("repairs: editors over the repair's own record; its lines' quantity, price and VAT rate typed in their grid by the own-record windows' test")},
        {QStringLiteral("FrmRemPrincipal"), QStringLiteral("remittances: the header's charges in a box over the remittance's own record, typed by the own-record windows' test")},
        {QStringLiteral("frmChequesPrincipal"), QStringLiteral("cheques: the amount in a box over the cheque's own record, typed by the own-record windows' test")},
    };
    return ventanas;
}

bool esNumero(const db::FieldDef& d)
{
    return d.type == db::FieldType::Currency || d.type == db::FieldType::Numeric || d.type == db::FieldType::Double;
}

// What a clerk types at the column's full scale with a decimal comma: an amount in the tens of
// thousands, a rate or a quantity in units, with every decimal the column keeps.
QString tecleado(const db::FieldDef& d)
{
    const int escala = d.type == db::FieldType::Double ? 1 : std::clamp(d.scale, 1, 8);
    const bool importe = widgets::kindByType(d) == widgets::ColumnKind::Amount;
    return (importe ? QStringLiteral("19800,") : QStringLiteral("2,")) + (importe ? QStringLiteral("12573456") : QStringLiteral("53214567")).left(escala);
}

// Whether the value is exactly the number the text gives (doubles to their last decimal).
bool esElNumero(const QVariant& v, const QString& texto)
{
    if (!v.isValid() || v.isNull()) return false;
    const auto c = Currency::parseDisplay(texto.toStdString());
    if (v.metaType() == QMetaType::fromType<Currency>()) return c && v.value<Currency>() == *c;
    QString punto = texto;
    punto.remove(u'.').replace(u',', u'.');
    const double x = punto.toDouble();
    return std::abs(v.toDouble() - x) <= 1e-9 * std::max(1.0, std::abs(x));
}

QString texto(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QStringLiteral("<null>");
    if (v.metaType() == QMetaType::fromType<Currency>()) return QString::fromStdString(v.value<Currency>().toString());
    return QString::number(v.toDouble(), 'g', 17);
}

// An editor a clerk can type into: shown (or on a page of its tabs), enabled and writable.
bool tecleable(QWidget* e, QWidget* ventana)
{
    auto* l = qobject_cast<QLineEdit*>(e);
    if (!l || !l->isEnabled() || l->isReadOnly() || l->focusPolicy() == Qt::NoFocus) return false;
    for (QWidget* p = l; p && p != ventana; p = p->parentWidget())
        if (p->isHidden() && !qobject_cast<QStackedWidget*>(p->parentWidget())) return false;
    return true;
}

// A number editor of a binder of the window: the binder, its editor, the field.
struct Editor {
    widgets::FieldBinder* binder;
    QPointer<QLineEdit> editor;
    QString campo;
    QString mascara;
};

QList<Editor> editoresNumericos(QWidget& w)
{
    QList<Editor> r;
    for (widgets::FieldBinder* b : w.findChildren<widgets::FieldBinder*>()) {
        db::RecordSet* rs = b->records();
        if (!rs || !rs->isOpen() || rs->isEmpty()) continue;
        for (const auto& be : b->boundEditors()) {
            const int i = rs->fieldIndex(be.field);
            if (i < 0 || !tecleable(be.editor, &w)) continue;
            const db::FieldDef& d = rs->fieldDef(i);
            if (!esNumero(d) || d.readOnly || d.calculated) continue;
            r.append({b, qobject_cast<QLineEdit*>(be.editor), be.field, be.mask});
        }
    }
    return r;
}

// Spin boxes a binder ties to a column with decimals: they cannot take what the column holds.
QStringList cajasSinDecimales(QWidget& w)
{
    QStringList r;
    for (widgets::FieldBinder* b : w.findChildren<widgets::FieldBinder*>()) {
        db::RecordSet* rs = b->records();
        if (!rs || !rs->isOpen()) continue;
        for (const auto& be : b->boundEditors()) {
            const int i = rs->fieldIndex(be.field);
            if (i < 0 || !qobject_cast<QSpinBox*>(be.editor)) continue;
            const db::FieldDef& d = rs->fieldDef(i);
            if (d.type == db::FieldType::Double || (esNumero(d) && d.scale > 0)) r << be.field;
        }
    }
    return r;
}

// Line edits a clerk types numbers into that no binder of the window follows: right-aligned,
// writable, not inside a lookup or a drop-down.
QStringList editoresSueltos(QWidget& w)
{
    QSet<QWidget*> ligados;
    for (widgets::FieldBinder* b : w.findChildren<widgets::FieldBinder*>())
        for (const auto& be : b->boundEditors()) ligados << be.editor;
    QStringList r;
    for (QLineEdit* l : w.findChildren<QLineEdit*>()) {
        if (ligados.contains(l) || !(l->alignment() & Qt::AlignRight) || !tecleable(l, &w)) continue;
        if (qobject_cast<QComboBox*>(l->parentWidget()) || qobject_cast<widgets::TVelEditComboButton*>(l->parentWidget())
            || qobject_cast<QAbstractSpinBox*>(l->parentWidget()))
            continue;
        r << (l->objectName().isEmpty() ? QStringLiteral("(unnamed)") : l->objectName());
    }
    return r;
}

// The window as shown, into docs/screenshots when VELMORA_UPDATE_SCREENSHOTS is set.
void guardaFoto(QWidget& w, const char* nombre)
{
    w.resize(std::max(w.width(), 1100), std::max(w.height(), 560));
    QApplication::processEvents();
    const QString fichero = QString::fromLatin1(nombre) + QStringLiteral(".png");
    const QString destino = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                                ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/") + fichero
                                : QDir::temp().filePath(fichero);
    EXPECT_TRUE(w.grab().toImage().save(destino)) << destino.toStdString();
}

class Coma : public ProgramaDemo {
protected:
    db::Connection& con() { return database.connection(); }

    widgets::ListWindow* lista(TfrmPrincipal& p, const char* accion, const char* componente)
    {
        return ventanas_programa::abreLista(p, accion, componente);
    }
    QString abre(TfrmPrincipal& p, widgets::ListWindow& lista, const std::function<void(QWidget&)>& dentro, QStringList& fallos)
    {
        return ventanas_programa::abreYAcepta(p, lista, dentro, fallos, [this] { return dialogs.texts().join(u'|'); });
    }

    static void cierra(TfrmPrincipal& p)
    {
        for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) s->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(Coma, ComaTypedIntoEveryNumberEditorOfEveryMenuEditWindowIsSavedExactlyAndKeptWhole)
{
    ventanas_programa::llenaListasVacias(con());
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    const QSet<QString> sellos = {QStringLiteral("FECHAMODIFICA"), QStringLiteral("USUARIOMODIFICA")};
    QStringList todos, barridas, sinEdicion, dejadas;

    for (const auto& caso : ventanas_programa::listas) {
        const QString componente = QString::fromLatin1(caso.componente);
        SCOPED_TRACE(caso.accion);
        if (fueraDelKit().contains(componente)) {
            dejadas << componente + QStringLiteral(" (") + fueraDelKit().value(componente) + QLatin1Char(')');
            continue;
        }
        widgets::ListWindow* lista = this->lista(p, caso.accion, caso.componente);
        if (!lista || lista->grid()->model()->rowCount() == 0 || !lista->modificar->isEnabled()) {
            sinEdicion << componente;
        } else {
            const QVariantMap clave = lista->currentKey();
            dialogs.shown.clear();

            // First: the comma typed into each number editor, each field holding it at once.
            struct Tecleo {
                QString campo, caption, texto;
                QVariant valor;  // what the record held at "Aceptar"
            };
            QList<Tecleo> tecleos;
            QStringList sueltos;
            const QString nombre = abre(p, *lista, [&](QWidget& w) {
                sueltos = editoresSueltos(w);
                for (const QString& c : cajasSinDecimales(w)) sueltos << c + QStringLiteral(" (a whole-number box over decimals)");
                if (w.findChildren<widgets::FieldBinder*>().isEmpty()) sueltos << QStringLiteral("(every editor: the window has no binder)");
                const QList<Editor> editores = editoresNumericos(w);
                for (const Editor& e : editores) {
                    if (!e.editor) continue;
                    db::RecordSet& rs = *e.binder->records();
                    const QString t = tecleado(rs.fieldDef(e.campo));
                    e.editor->selectAll();
                    QTest::keyClicks(e.editor, t);
                    emit e.editor->editingFinished();
                    const QVariant v = rs.value(e.campo);
                    const QString caption = e.binder->captionOf(e.editor, e.campo);
                    if (!esElNumero(v, t))
                        todos << QStringLiteral("%1: %2 (%3) typed \"%4\" holds %5 %6").arg(w.objectName(), caption, e.campo, t, texto(v),
                                                                                         dialogs.texts().join(u'|'));
                    tecleos.append({e.campo, caption, t, QVariant()});
                }
                // What each field holds once every editor was typed into (a rule may follow another).
                for (Tecleo& t : tecleos)
                    for (const Editor& e : editores)
                        if (e.campo == t.campo) t.valor = e.binder->records()->value(e.campo);
            }, todos);
            if (nombre.isEmpty()) {
                sinEdicion << componente + QStringLiteral("(nothing opened)");
            } else {
                for (const QString& s : sueltos) todos << QStringLiteral("%1: number editor %2 not on the binder").arg(nombre, s);
                QStringList campos;
                for (const Tecleo& t : tecleos) campos << t.campo;
                barridas << QStringLiteral("%1[%2]").arg(nombre, campos.join(u','));

                // Then reopened: the saved row holds every value, the editors show it, and an
                // untouched "Aceptar" writes nothing anywhere.
                for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList())
                    if (s->widget() != lista) s->close();
                QApplication::processEvents();
                lista->refresh(clave);
                EXPECT_TRUE(lista->focusKey(clave)) << nombre.toStdString();
                auto cambios = std::make_unique<CambiosDesde>(con());
                abre(p, *lista, [&](QWidget& w) {
                    const QList<Editor> editores = editoresNumericos(w);
                    for (const Tecleo& t : tecleos) {
                        bool visto = false;
                        for (const Editor& e : editores) {
                            if (e.campo != t.campo) continue;
                            visto = true;
                            db::RecordSet& rs = *e.binder->records();
                            const QVariant v = rs.value(e.campo);
                            if (!db::sameValue(v, t.valor))
                                todos << QStringLiteral("%1: %2 (%3) saved %4, reopened %5").arg(nombre, t.caption, t.campo, texto(t.valor), texto(v));
                            // Shown with every decimal it holds, unless a mask or the module's own text shows it.
                            if (e.mascara.isEmpty() && !rs.hasTextHook(rs.fieldIndex(e.campo)) && !esElNumero(v, e.editor->text()))
                                todos << QStringLiteral("%1: %2 (%3) holds %4, shown \"%5\"").arg(nombre, t.caption, t.campo, texto(v), e.editor->text());
                        }
                        if (!visto) todos << QStringLiteral("%1: %2 (%3) not shown when reopened").arg(nombre, t.caption, t.campo);
                    }
                }, todos);
                for (const QString& d : cambios->cambios(sellos)) todos << QStringLiteral("%1 untouched wrote %2").arg(nombre, d);
            }
        }
        cierra(p);
    }
    std::cout << "edit windows swept: " << barridas.join(u' ').toStdString() << "\nlists without one: " << sinEdicion.join(u' ').toStdString()
              << "\nleft out: " << dejadas.join(u' ').toStdString() << std::endl;
    EXPECT_TRUE(todos.isEmpty()) << todos.join(u'\n').toStdString();
}

using EditorDe = std::function<QLineEdit*(QWidget&)>;

// The editor `m` of a window of kind `Ventana`; null in any other window.
template <class Ventana, class Miembro>
EditorDe editorDe(Miembro Ventana::*m)
{
    return [m](QWidget& w) -> QLineEdit* {
        auto* v = dynamic_cast<Ventana*>(&w);
        return v ? static_cast<QLineEdit*>(v->*m) : nullptr;
    };
}

// The windows the sweep leaves out edit a record of their module's own: each number editor of
// their header, of their line window or of their lines grid, with the column it writes, typed
// with a decimal comma at the column's scale (a cheque's amount is kept in cents), saved, the row
// read back, shown again with every decimal and kept by an untouched "Aceptar".
TEST_F(Coma, ComaTypedIntoTheWindowsOverAModulesOwnRecordIsSavedExactly)
{
    ventanas_programa::llenaListasVacias(con());
    // Remittances not yet posted: a posted one keeps its header closed.
    testsupport::exec(con(), QStringLiteral("UPDATE REMESA SET ASIENTO = NULL WHERE EMPRESA = 1"));
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    // The note's first line opened in its line window ("&Editar").
    const auto editaRecibida = [](QWidget& w) {
        auto* v = dynamic_cast<logistics::TFrmAlbEntrada*>(&w);
        if (!v) return;
        v->lineas->SeleccionaLinea(0);
        for (QPushButton* b : v->lineas->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("&Editar")) b->click();
    };
    const auto editaLogistica = [](QWidget& w) {
        auto* v = dynamic_cast<logistics::TfrmLogisticaAlbaran*>(&w);
        if (!v || v->lineas->model()->rowCount() == 0) return;
        v->lineas->setCurrentIndex(v->lineas->model()->index(0, v->lineas->columnOf(QStringLiteral("CANTIDAD"))));
        v->editar->click();
    };
    using logistics::TfrmLogisticaAlbaran, logistics::TfrmLogisticaAlbaranLinea, logistics::TFrmAlbEntradaLinea;
    struct Caso {
        const char *accion, *componente, *tabla, *columna, *tecleo;
        EditorDe editor;
        const char* donde = nullptr;  // the row, by the list's key; by the key's own columns when none
        std::function<void(QWidget&)> abreLinea = {};
        const char* celda = nullptr;  // a column of the repair's lines grid, typed in the grid
    };
    const char* recibida = "ALBANO = :ANO AND ALBSERIE = :SERIE AND ALBNUMERO = :NUMERO ORDER BY CODIGOLINEA ROWS 1";
    const char* entrada = "ANOENTRADA = :ANO AND SERIEENTRADA = :SERIE AND CODIGOENTRADA = :CODIGO ORDER BY ORDEN, CODIGO ROWS 1";
    const char* reparacion = "ANO = :ANO AND CODIGO = :CODIGO ORDER BY LINEA ROWS 1";
    const char* salida = "ANOSALIDA = :ANO AND SERIESALIDA = :SERIE AND CODIGOSALIDA = :CODIGO ORDER BY ORDEN, CODIGO ROWS 1";
    const Caso casos[] = {
        {"MnuLogisticaAlbaranesEntrada", "frmLogisticaAlbaranesEntradaPrincipal", "LOGISTICAALBENTRADA", "PRECIO", "19800,1257",
         editorDe(&TfrmLogisticaAlbaran::precio)},
        {"MnuLogisticaAlbaranesEntrada", "frmLogisticaAlbaranesEntradaPrincipal", "LOGISTICAALBENTRADALINEAS", "CANTIDAD", "2,5321",
         editorDe(&TfrmLogisticaAlbaranLinea::cantidad), entrada, editaLogistica},
        {"MnuLogisticaAlbaranesEntrada", "frmLogisticaAlbaranesEntradaPrincipal", "LOGISTICAALBENTRADALINEAS", "IMPORTE", "19800,1257",
         editorDe(&TfrmLogisticaAlbaranLinea::importe), entrada, editaLogistica},
        {"MnuLogisticaAlbaranesEntrada", "frmLogisticaAlbaranesEntradaPrincipal", "LOGISTICAALBENTRADALINEAS", "PESO", "19800,1257",
         editorDe(&TfrmLogisticaAlbaranLinea::peso), entrada, editaLogistica},
        {"MnuLogisticaAlbaranesEntrada", "frmLogisticaAlbaranesEntradaPrincipal", "LOGISTICAALBENTRADALINEAS", "VOLUMEN", "2,5321",
         editorDe(&TfrmLogisticaAlbaranLinea::volumen), entrada, editaLogistica},
        {"MnuLogisticaAlbaranesSalida", "frmLogisticaAlbaranesSalidaPrincipal", "LOGISTICAALBSALIDA", "PRECIO", "2,5321",
         editorDe(&TfrmLogisticaAlbaran::precio)},
        {"MnuLogisticaAlbaranesSalida", "frmLogisticaAlbaranesSalidaPrincipal", "LOGISTICAALBSALIDALINEAS", "CANTIDAD", "1,2345",
         editorDe(&TfrmLogisticaAlbaranLinea::cantidad), salida, editaLogistica},
        {"MnuCheques", "frmChequesPrincipal", "CHEQUES", "IMPORTE", "19800,12", editorDe(&treasury::TfrmCheque::importe)},
        {"MnuRemesas", "FrmRemPrincipal", "REMESA", "GASTOS", "12,34", editorDe(&treasury::TFrmRemRemesa::gastos)},
        {"MnuReparaciones", "frmReparacionesPrincipal", "REPARACIONESLINEAS", "CANTIDAD", "2,5321", {}, reparacion, {}, "CANTIDAD"},
        {"MnuReparaciones", "frmReparacionesPrincipal", "REPARACIONESLINEAS", "PRECIO", "19800,1257", {}, reparacion, {}, "PRECIO"},
        {"MnuReparaciones", "frmReparacionesPrincipal", "REPARACIONESLINEAS", "TIPOIVA", "21,5", {}, reparacion, {}, "TIPOIVA"},
        {"MnuAlbEntrada", "frmAlbEntradaPrincipal", "ALBENTRADALINEAS", "CANTIDAD", "2,5321", editorDe(&TFrmAlbEntradaLinea::unidades),
         recibida, editaRecibida},
        {"MnuAlbEntrada", "frmAlbEntradaPrincipal", "ALBENTRADALINEAS", "PRECIO", "19800,1257", editorDe(&TFrmAlbEntradaLinea::precio),
         recibida, editaRecibida},
        {"MnuAlbEntrada", "frmAlbEntradaPrincipal", "ALBENTRADALINEAS", "DESCUENTO", "2,5321", editorDe(&TFrmAlbEntradaLinea::descuento),
         recibida, editaRecibida},
    };
    QStringList fallos;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.accion);
        widgets::ListWindow* lista = this->lista(p, caso.accion, caso.componente);
        ASSERT_TRUE(lista && lista->grid()->model()->rowCount() > 0 && lista->modificar->isEnabled()) << caso.componente;
        const QVariantMap clave = lista->currentKey();
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE EMPRESA = 1").arg(QString::fromLatin1(caso.columna), QString::fromLatin1(caso.tabla));
        QVariantMap parametros;
        for (auto it = clave.begin(); it != clave.end(); ++it)
            if (it.key().compare(QStringLiteral("EMPRESA"), Qt::CaseInsensitive) != 0) {
                if (!caso.donde) sql += QStringLiteral(" AND %1 = :%1").arg(it.key());
                parametros.insert(it.key(), it.value());
            }
        if (caso.donde) sql += QStringLiteral(" AND ") + QString::fromLatin1(caso.donde);
        const QString tecleo = QString::fromLatin1(caso.tecleo);

        bool visto = false;
        abre(p, *lista, [&](QWidget& w) {
            if (caso.abreLinea) caso.abreLinea(w);
            // The repair's first line typed in its grid: "&Editar", the cell, the line's "&Aceptar".
            if (auto* r = dynamic_cast<logistics::TfrmReparacion*>(&w); r && caso.celda && r->lineas->rejilla->model()->rowCount() > 0) {
                r->lineas->SeleccionaLinea(0);
                r->lineas->editar->click();
                auto* m = r->lineas->rejilla->model();
                visto = m->setData(m->index(r->lineas->rejilla->currentIndex().row(), r->lineas->Columna(caso.celda)), tecleo, Qt::EditRole);
                r->lineas->lineaAceptar->click();
                return;
            }
            QLineEdit* e = caso.editor ? caso.editor(w) : nullptr;
            if (!e) return;
            visto = e->isEnabled() && !e->isReadOnly();
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, tecleo);
            emit e->editingFinished();
        }, fallos);
        EXPECT_TRUE(visto) << caso.componente;
        const QVariant guardado = testsupport::scalar(con(), sql, parametros);
        if (!esElNumero(guardado, tecleo))
            fallos << QStringLiteral("%1: typed \"%2\", %3.%4 holds %5").arg(QString::fromLatin1(caso.componente), tecleo,
                                                                               QString::fromLatin1(caso.tabla), QString::fromLatin1(caso.columna),
                                                                               texto(guardado));

        // Reopened: the editor shows the stored value with every decimal, and an untouched
        // "Aceptar" keeps it.
        for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList())
            if (s->widget() != lista) s->close();
        QApplication::processEvents();
        lista->refresh(clave);
        EXPECT_TRUE(lista->focusKey(clave)) << caso.componente;
        abre(p, *lista, [&](QWidget& w) {
            if (caso.abreLinea) caso.abreLinea(w);
            if (auto* r = dynamic_cast<logistics::TfrmReparacion*>(&w); r && caso.celda) {
                const QString visto = r->lineas->rejilla->shownText(0, QString::fromLatin1(caso.celda));
                if (!esElNumero(guardado, visto))
                    fallos << QStringLiteral("%1: holds %2, shown \"%3\"").arg(QString::fromLatin1(caso.componente), texto(guardado), visto);
            }
            if (QLineEdit* e = caso.editor ? caso.editor(w) : nullptr; e && !esElNumero(guardado, e->text()))
                fallos << QStringLiteral("%1: holds %2, shown \"%3\"").arg(QString::fromLatin1(caso.componente), texto(guardado), e->text());
        }, fallos);
        const QVariant otraVez = testsupport::scalar(con(), sql, parametros);
        if (!db::sameValue(otraVez, guardado))
            fallos << QStringLiteral("%1: untouched \"Aceptar\" wrote %2 over %3").arg(QString::fromLatin1(caso.componente), texto(otraVez),
                                                                                       texto(guardado));
        cierra(p);
    }
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
}

// The display masks of the windows whatever the figure, read from the program's windows on the
// demo company: the trip invoicing grid and its footer ("#,##0.00" amounts grouped below ten
// thousand, "#,##0" kilometres, "#,##0.##" weight), the goods-received footer ("#,##0.00", not
// the company's four decimals), the customer's granted risk ("#,##0.00") and the refuelling
// list's own pump as a check box with its kilometres grouped.
TEST_F(Coma, ComaMasksOfTheGridsAndEditorsAreThoseOfTheirWindows)
{
    const QVariant ano = testsupport::scalar(con(), QStringLiteral("SELECT MAX(ANO) FROM VIAJES V WHERE EMPRESA = 1 AND EXISTS (SELECT 1 FROM "
                                                                   "VIAJESLINEAS L WHERE L.EMPRESA = 1 AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
                                                                   "AND L.FACTURANUMERO IS NULL)"));
    const QVariant viaje = testsupport::scalar(con(), QStringLiteral("SELECT MIN(CODIGO) FROM VIAJES V WHERE EMPRESA = 1 AND ANO = :A AND EXISTS "
                                                                     "(SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = 1 AND L.ANO = V.ANO AND "
                                                                     "L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NULL)"),
                                               {{QStringLiteral("A"), ano}});
    ASSERT_GT(viaje.toInt(), 0);
    testsupport::exec(con(), QStringLiteral("UPDATE VIAJES SET CLAVE = 987654, BASEIMPONIBLE = 1150.71, IVATOTAL = 241.6491, TOTAL = 1392.3591, "
                                            "KILOMETROS = 1234, MERCANCIAPESO = 1234.5, HORASCONDUCTOR = 0.5 WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"),
                      {{QStringLiteral("A"), ano}, {QStringLiteral("C"), viaje}});
    testsupport::exec(con(), QStringLiteral("UPDATE CLIENTES SET RIESGOCONCEDIDO = 12345.6789, RIESGOASEGURADO = 1000 WHERE EMPRESA = 1 AND CODIGO = 1"));
    for (const char* sql : {"INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, FECHA, BASE1, TIPOIVA1, IVA1, TOTAL) "
                            "VALUES (1, 2019, 'A', 1, DATE '2019-03-01', 826.8595, 21, 173.6405, 1000.5)",
                            "INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, FECHA, BASE1, TIPOIVA1, IVA1, TOTAL) "
                            "VALUES (1, 2019, 'A', 2, DATE '2019-03-02', 147.4537, 21, 30.9653, 178.419)"})
        testsupport::exec(con(), QString::fromLatin1(sql));
    testsupport::exec(con(), QStringLiteral("UPDATE REPOSTAJE SET SURTIDORPROPIO = 1, KILOMETROS = 1234 WHERE EMPRESA = 1 AND CODIGO = "
                                            "(SELECT MIN(CODIGO) FROM REPOSTAJE WHERE EMPRESA = 1 AND EXTRACT(YEAR FROM FECHAREPOSTAJE) = 2026)"));

    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    struct Visto {
        const char* que;
        QString texto;
        const char* esperado;
    };
    QList<Visto> vistos;

    // The trip invoicing run, from the invoice list's "Nuevo".
    {
        widgets::ListWindow* facturas = lista(p, "MnuFacturas", "frmFacturasPrincipal");
        ASSERT_NE(facturas, nullptr);
        auto* transportes = facturas->findChild<QAction*>(QStringLiteral("actFacturarViajes"));
        ASSERT_NE(transportes, nullptr);
        transportes->trigger();
        QApplication::processEvents();
        auto* run = facturas->findChild<sales::TfrmFacturarViajes*>();
        ASSERT_NE(run, nullptr);
        run->clave->setText(QStringLiteral("987654"));
        run->Consultar();
        ASSERT_EQ(run->rejilla->shownRowCount(), 1);
        for (const auto& [campo, esperado] : {std::pair{"BASEIMPONIBLE", "1.150,71"}, std::pair{"IVATOTAL", "241,65"},
                                              std::pair{"TOTAL", "1.392,36"}, std::pair{"KILOMETROS", "1.234"},
                                              std::pair{"MERCANCIAPESO", "1.234,5"}, std::pair{"HORASCONDUCTOR", "0,50"}})
            vistos.append({campo, run->rejilla->shownText(0, QString::fromLatin1(campo)), esperado});
        for (const auto& [campo, esperado] : {std::pair{"BASEIMPONIBLE", "1.150,71"}, std::pair{"TOTAL", "1.392,36"},
                                              std::pair{"KILOMETROS", "1.234"}, std::pair{"MERCANCIAPESO", "1.235"},
                                              std::pair{"HORASCONDUCTOR", ",5"}})
            vistos.append({campo, run->rejilla->footerText(QString::fromLatin1(campo)), esperado});
        run->close();
        cierra(p);
    }
    // The goods-received notes of 2019.
    {
        auto* notas = qobject_cast<logistics::TFrmAlbEntradaPrincipal*>(lista(p, "MnuAlbEntrada", "frmAlbEntradaPrincipal"));
        ASSERT_NE(notas, nullptr);
        const int i = notas->anos->findText(QStringLiteral("2019"));
        ASSERT_GE(i, 0);
        notas->anos->setCurrentIndex(i);
        emit notas->anos->activated(i);
        QApplication::processEvents();
        ASSERT_EQ(notas->grid()->shownRowCount(), 2);
        vistos.append({"goods-received TOTAL", notas->grid()->footerText(QStringLiteral("TOTAL")), "1.178,92"});
        vistos.append({"goods-received BASE1", notas->grid()->footerText(QStringLiteral("BASE1")), "974,31"});
        vistos.append({"goods-received TIPOIVA1", notas->grid()->shownText(0, QStringLiteral("TIPOIVA1")), "21"});
        guardaFoto(*notas, "albaranes-entrada-lista");
        cierra(p);
    }
    // The customer's granted risk, in its window.
    {
        widgets::ListWindow* clientes = lista(p, "MnuClientes", "frmClientePrincipal");
        ASSERT_NE(clientes, nullptr);
        ASSERT_TRUE(clientes->focusKey({{QStringLiteral("CODIGO"), 1}}));
        QStringList fallos;
        abre(p, *clientes, [&](QWidget& w) {
            auto* riesgo = w.findChild<QLineEdit*>(QStringLiteral("edtRIESGOCONCEDIDO"));
            vistos.append({"granted risk", riesgo ? riesgo->text() : QStringLiteral("<none>"), "12.345,68"});
            auto* asegurado = w.findChild<QLineEdit*>(QStringLiteral("edtRIESGOASEGURADO"));
            vistos.append({"insured risk", asegurado ? asegurado->text() : QStringLiteral("<none>"), "1.000,00"});
        }, fallos);
        EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
        cierra(p);
    }
    // The refuelling list of the demo's year.
    {
        widgets::ListWindow* repostajes = lista(p, "MnuRepostajes", "FrmRepostajesPrincipal");
        ASSERT_NE(repostajes, nullptr);
        widgets::GridView* g = repostajes->grid();
        int fila = -1;
        for (int i = 0; i < g->shownRowCount() && fila < 0; ++i)
            if (g->cellValue(i, QStringLiteral("SURTIDORPROPIO")).toInt() == 1) fila = i;
        ASSERT_GE(fila, 0);
        const QModelIndex celda = g->model()->index(fila, g->columnOf(QStringLiteral("SURTIDORPROPIO")));
        EXPECT_EQ(g->model()->data(celda, Qt::CheckStateRole).toInt(), int(Qt::Checked));
        vistos.append({"own pump", g->shownText(fila, QStringLiteral("SURTIDORPROPIO")), ""});
        vistos.append({"refuelling KILOMETROS", g->shownText(fila, QStringLiteral("KILOMETROS")), "1.234"});
        guardaFoto(*repostajes, "repostajes-lista");
        cierra(p);
    }
    for (const Visto& v : vistos) EXPECT_EQ(v.texto, QString::fromUtf8(v.esperado)) << v.que;
}

namespace {

// A data module of the program opened on a demo record as its window opens it (in edit), with
// the record sets whose rules are written to.
struct Modulo {
    const char* nombre;
    std::function<QList<db::RecordSet*>(TContextoSesion&, std::vector<std::unique_ptr<QObject>>&)> abre;
};

} // namespace

// Every field of the trip, its lines, the customer, the carrier, the issued invoice and its lines
// and the delivery note written with the value it already holds, in edit as their windows hold
// them: no rule runs. Nothing of any of their record sets changes, no field is announced as
// changed and nobody is asked or told anything (the return trip would halve a line's quantity,
// the customer's country reset its VAT, the invoice's customer rewrite its address).
TEST_F(Coma, ComaHooksWrittenWithTheirCurrentValueRunNoRule)
{
    const int viajeAno = testsupport::scalar(con(), QStringLiteral("SELECT MAX(ANO) FROM VIAJES WHERE EMPRESA = 1")).toInt();
    const int viajeCodigo =
        testsupport::scalar(con(), QStringLiteral("SELECT MIN(V.CODIGO) FROM VIAJES V WHERE V.EMPRESA = 1 AND V.ANO = %1 AND EXISTS "
                                                  "(SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = 1 AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
                                                  "AND L.FACTURANUMERO IS NULL)").arg(viajeAno)).toInt();
    ASSERT_GT(viajeCodigo, 0);
    // The line a rule would visibly change: quantity 1, return trip off, a foreign total.
    testsupport::exec(con(), QStringLiteral("UPDATE VIAJESLINEAS SET KILOMETROS = 1, COBRARVUELTA = 0, TOTALDIVISA = 12.5 "
                                            "WHERE EMPRESA = 1 AND ANO = %1 AND CODVIAJE = %2").arg(viajeAno).arg(viajeCodigo));
    const QVariantList factura = [&] {
        db::Transaction t(con(), db::Isolation::ReadCommitted);
        db::Query q(t, QStringLiteral("SELECT FIRST 1 ANO, SERIE, NUMERO FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NULL ORDER BY ANO DESC, NUMERO"));
        q.execute();
        return q.next() ? QVariantList{q.field(0).asVariant(), q.field(1).asVariant(), q.field(2).asVariant()} : QVariantList{};
    }();
    ASSERT_EQ(factura.size(), 3);
    ventanas_programa::llenaListasVacias(con());
    const int transportista = testsupport::scalar(con(), QStringLiteral("SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1")).toInt();

    const Modulo modulos[] = {
        {"trip", [&](TContextoSesion& s, auto& vivos) -> QList<db::RecordSet*> {
             auto* dm = new TDMViajes(s);
             vivos.emplace_back(dm);
             if (!dm->AbreViaje(viajeAno, viajeCodigo)) return {};
             dm->EditaViaje();
             return {&dm->Viajes(), &dm->Lineas(), &dm->Paradas(), &dm->Incidencias(), &dm->Gastos()};
         }},
        {"customer", [&](TContextoSesion& s, auto& vivos) -> QList<db::RecordSet*> {
             auto* dm = new masterdata::TDMClientes(s);
             vivos.emplace_back(dm);
             if (!dm->ModificaCliente(1)) return {};
             return {&dm->Cliente(), &dm->Contactos(), &dm->Bancos()};
         }},
        {"carrier", [&](TContextoSesion& s, auto& vivos) -> QList<db::RecordSet*> {
             auto* dm = new masterdata::TDMTransportistas(s);
             vivos.emplace_back(dm);
             if (!dm->Modifica(transportista)) return {};
             return {&dm->Transportista()};
         }},
        {"issued invoice", [&](TContextoSesion& s, auto& vivos) -> QList<db::RecordSet*> {
             auto* dm = new TDMFacturas(s);
             vivos.emplace_back(dm);
             if (!dm->AbreFactura(factura[0].toInt(), factura[1].toString(), factura[2].toInt())) return {};
             dm->EditaFactura();
             return {&dm->Factura(), &dm->Lineas(), &dm->Vencimientos()};
         }},
        {"delivery note", [&](TContextoSesion& s, auto& vivos) -> QList<db::RecordSet*> {
             auto* dm = new TDMAlbaranes(s);
             vivos.emplace_back(dm);
             if (!dm->Abre(2026, QStringLiteral("T"), 1)) return {};
             dm->Edita();
             return {&dm->Documento(), &dm->Lineas()};
         }},
    };
    TContextoSesion& sesion = dm.Contexto();
    for (const Modulo& m : modulos) {
        SCOPED_TRACE(m.nombre);
        std::vector<std::unique_ptr<QObject>> vivos;
        const QList<db::RecordSet*> sets = m.abre(sesion, vivos);
        ASSERT_FALSE(sets.isEmpty()) << "not opened";
        QStringList avisados;
        for (db::RecordSet* r : sets)
            QObject::connect(r, &db::RecordSet::fieldChanged, vivos.front().get(), [r, &avisados](int fila, int campo) {
                avisados << QStringLiteral("%1 row %2").arg(r->fieldDef(campo).name).arg(fila);
            });
        int escritos = 0;
        for (db::RecordSet* r : sets) {
            if (!r->isOpen() || r->isEmpty()) continue;
            r->first();
            // A row entering edit runs its own rules (a line shows the rates of its foreign totals).
            if (r->state() == db::RecordSet::State::Browse && r != sets.front()) r->edit();
            avisados.clear();
            QList<QVariantMap> antes;
            for (db::RecordSet* o : sets) antes << (o->isOpen() && !o->isEmpty() ? o->snapshot() : QVariantMap());
            const db::RecordSet::State estado = r->state();
            dialogs.shown.clear();
            for (int c = 0; c < r->fieldCount(); ++c) {
                const db::FieldDef& d = r->fieldDef(c);
                if (d.calculated || d.readOnly) continue;
                r->setValue(c, r->value(c));
                ++escritos;
            }
            for (int i = 0; i < sets.size(); ++i)
                if (sets[i]->isOpen() && !sets[i]->isEmpty())
                    EXPECT_TRUE(sets[i]->changedFields(antes[i]).isEmpty()) << sets[i]->changedFields(antes[i]).join(u' ').toStdString();
            EXPECT_EQ(r->state(), estado);
            EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(u'|').toStdString();
            EXPECT_TRUE(avisados.isEmpty()) << avisados.join(u' ').toStdString();
        }
        EXPECT_GT(escritos, 10);
    }
}
