#pragma once
// The lines panel of the workshop documents: the kit's grid over the document's lines held in
// memory, the buttons "&Nueva", "&Editar", "E&liminar" and, while a line is edited in the grid,
// "&Aceptar" and "&Cancelar".
#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "base/Currency.h"
#include "db/RecordSet.h"

class QGridLayout;
class QLabel;
class QModelIndex;
class QPushButton;

namespace widgets {
class GridView;
class StoredGridLayouts;
class TVelEditComboButton;
}

namespace logistics {

// An amount as the workshop windows show it: es_ES, `decimales` places (four when negative or
// above four), zeros beyond the second dropped.
QString TextoImporteTaller(Currency c, int decimales = 4);
// An amount typed by the user ("1234,5", "1.234,50"); empty is 0. False when it is not one.
bool LeeImporteTaller(const QString& texto, Currency& valor);

// The kit's lookup control over rows of code and name (CODIGO, NOMBRE) held in `filas`, with
// incremental search; `conBoton` false hides its search button.
widgets::TVelEditComboButton* ListaCodigoTaller(QWidget* padre, const QString& nombre, db::RecordSet& filas, bool conBoton = true);
// Puts those rows in the control's list, keeping the code in its box.
void LlenaListaTaller(widgets::TVelEditComboButton* control, const QList<QPair<int, QString>>& valores);
// The code in the box (0 when none or not a number) and back.
int CodigoTaller(const widgets::TVelEditComboButton* control);
void PonCodigoTaller(widgets::TVelEditComboButton* control, int codigo);

// The totals block of the workshop windows: the headings "Base imp.", "% IVA" and "IVA", one row
// of labels per bracket (appended to the three lists) and "Total" in bold beside `total`.
QGridLayout* TotalesTaller(QWidget* padre, int tramos, QList<QLabel*>& bases, QList<QLabel*>& tipos, QList<QLabel*>& ivas,
                           QLabel* total);

// Opens a stored document through `abre`, which is false when it no longer exists (`yaNoExiste`
// is told); a database error is told too. False when nothing was opened.
bool AbreDocumentoGuardado(const std::function<bool()>& abre, const QString& yaNoExiste);

struct TColumnaLinea {
    const char* campo;
    const char* titulo;
    bool editable = true;   // typed in the grid
    bool visible = true;
};

class TPanelLineasTaller : public QWidget {
    Q_OBJECT
public:
    // `nombreRejilla` is the grid's object name (its layout is saved per user under the window's).
    TPanelLineasTaller(const QList<TColumnaLinea>& columnas, const QString& nombreRejilla, QWidget* parent = nullptr);
    ~TPanelLineasTaller() override;

    // The lines, one text per column.
    void Muestra(const QList<QStringList>& filas);
    // The document's index of the focused line; -1 when none.
    int LineaActual() const;
    // The focused line when it is one of the document's `total` lines and the grid is not
    // editing one; -1 otherwise.
    int LineaElegida(qsizetype total) const;
    void SeleccionaLinea(int indice);
    // Grid editing of one line: a new row appended (indice -1) or the line shown.
    void EditaEnRejilla(const QStringList& fila, int indice);
    // The texts of the line being edited; its index (-1: new).
    QStringList TextosEnEdicion();
    int IndiceEnEdicion() const { return indiceEdicion_; }
    void TerminaEdicion();
    // Ends the grid editing without keeping it; false when no line was being edited.
    bool CancelaEdicion();
    // Asks before removing the chosen line of `total` and removes it through `elimina` (a
    // refusal it throws is told); false when nothing was tried.
    bool EliminaLineaElegida(qsizetype total, int botonDefecto, const std::function<void(int)>& elimina);
    bool Editando() const { return editando_; }
    int Columna(const char* campo) const;
    // The trimmed text of the column `campo` among the edited line's texts.
    QString Texto(const QStringList& textos, const char* campo) const;
    // The edited line's quantity, price and VAT rate; a text that is not a number is told and
    // gives false.
    bool LeeImportes(const QStringList& textos, Currency& cantidad, Currency& precio, Currency& tipoIVA) const;
    // The edited line's concept, amounts, bar code and article into `l`, a changed bar code or
    // article taken through the document's module; false (told) when an amount is not a number.
    template <class Linea, class Modulo>
    bool LeeLinea(const QStringList& textos, Linea& l, const Modulo& dm) const
    {
        Currency cantidad, precio, tipo;
        if (!LeeImportes(textos, cantidad, precio, tipo)) return false;
        l.Concepto = Texto(textos, "CONCEPTO");
        l.Cantidad = cantidad;
        l.Precio = precio;
        l.TipoIVA = tipo;
        const int articulo = Texto(textos, "ARTCODIGO").toInt();
        const QString codigoBarras = Texto(textos, "BARCODE");
        if (codigoBarras != l.Barcode) dm.AsignaBarcode(l, codigoBarras);
        if (articulo != l.ArtCodigo) dm.AsignaArticulo(l, articulo);
        return true;
    }
    // Ends the grid editing and puts the line in the document through `pon`; a refusal it
    // throws is told.
    void GuardaEdicion(const std::function<void()>& pon);
    void RestauraDiseno();
    void GuardaDiseno();

    widgets::GridView* const rejilla;
    QPushButton* const nueva;
    QPushButton* const editar;
    QPushButton* const eliminar;
    QPushButton* const lineaAceptar;
    QPushButton* const lineaCancelar;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

signals:
    // While editing in the grid the document's own buttons are disabled.
    void EdicionCambiada(bool editando);

private:
    QList<TColumnaLinea> columnas_;
    db::RecordSet filas_;
    std::unique_ptr<widgets::StoredGridLayouts> disenos_;
    // The grid row of the line being edited; the focus does not leave it meanwhile.
    bool enFilaEditada(const QModelIndex& indice) const;
    bool editando_ = false;
    bool volviendo_ = false;
    int indiceEdicion_ = -1;
    int filaEdicion_ = -1;
};

} // namespace logistics
