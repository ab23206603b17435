#pragma once
// The dialog of one line of a document (issued or received invoice) over the document's line
// records: a new line or the current one put into editing, the editors bound to it, "Aceptar"
// posting it (a refusal keeps the dialog open), and the question before a changed line is
// dropped. Each dialog gives its editors, its lock and display of amounts and its first focus.
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace db {
class RecordSet;
}

namespace widgets {

class FieldBinder;

class LineDialog : public QDialog {
    Q_OBJECT
public:
    // The article search: given the reference typed, the code of the article chosen (0: none).
    using BusquedaArticulo = std::function<int(QWidget* padre, const QString& referencia)>;

    ~LineDialog() override;

    // The search installed for dialogs of kind `clase` (empty: none); a window's own article
    // button (a grid cell's) uses the same one.
    static BusquedaArticulo busquedaDe(const char* clase);

    // Appends a line / puts the current line into editing; both apply the lock of amounts.
    void Nueva();
    void Modificar();
    void Empieza(bool nueva) { nueva ? Nueva() : Modificar(); }
    bool HayCambios() const { return cambiado_; }
    // Posts the line and closes; false (the dialog stays, the line in edit) when refused.
    bool Acepta();

    // "&Aceptar" and "&Cancelar", made by botonera().
    QPushButton* aceptar = nullptr;
    QPushButton* cancelar = nullptr;

protected:
    // `clase`: the dialog kind whose article search applies; `nuevaLinea` appends a line to the
    // document; `preguntaCancelar` is asked before a changed line is dropped.
    LineDialog(db::RecordSet& lineas, const char* clase, std::function<void()> nuevaLinea, QString preguntaCancelar,
               QWidget* parent);

    // The search of dialogs of kind `clase` (the program installs it; empty: none).
    static void instalaBusqueda(const char* clase, BusquedaArticulo busca);

    // The two buttons made where the dialog's focus chain wants them, in a row to the right.
    QHBoxLayout* botonera();
    // The buttons wired, and the editors followed: an edit marks the line changed, a refused
    // value is told, values the rules fill in are shown.
    void conectaBotones();
    // The search button: hidden without a search; the article chosen is put on the line.
    void conectaBusqueda(QToolButton* boton, QLineEdit* referencia);
    // A double click on one of `editores` runs `accion` with it.
    void alDobleClic(std::initializer_list<QWidget*> editores, std::function<void(QObject*)> accion);
    // An amount of the line as shown (empty when there is none).
    static QString importeTexto(const db::RecordSet& r, const char* campo);
    // The labels showing the line's "SUBTOTAL" and "IMPORTE".
    void muestraImportesEn(QLabel* subtotal, QLabel* importe);
    // The editors the dialog starts on, the first enabled and shown one (else the last).
    void enfocaEn(std::initializer_list<QWidget*> editores);
    // One editor bound to a field of the line: a line edit with `decimales` >= 0 edits an amount,
    // a check box stores 1 / 0.
    struct Campo {
        QWidget* editor;
        const char* campo;
        int decimales = -1;
    };
    void vincula(std::initializer_list<Campo> campos);
    // Runs a change of the line: a refusal or a rule's error is told, and false.
    bool intenta(const std::function<void()>& cambio);
    // The article chosen by a search (0: none) put on the line.
    void ponArticulo(int codigo);

    virtual void bloqueaImportes() = 0;
    // The amounts in the labels given to muestraImportesEn().
    virtual void muestraImportes();
    // When the dialog closes either way (its place kept for the user).
    virtual void alCerrar() {}
    // The answer the question before dropping a changed line starts on (1: yes, 2: no).
    int botonPregunta_ = 2;

    void done(int r) override;
    bool eventFilter(QObject* o, QEvent* e) override;

    FieldBinder* const campos_;
    bool cambiado_ = false;
    bool cerrando_ = false;
    bool escribiendo_ = false;

private:
    void empieza();

    db::RecordSet* lineas_;
    std::function<void()> nuevaLinea_;
    QString preguntaCancelar_;
    BusquedaArticulo busqueda_;
    QList<QWidget*> dobleClic_;
    std::function<void(QObject*)> accionDobleClic_;
    QLabel* subtotal_ = nullptr;
    QLabel* importe_ = nullptr;
    QList<QWidget*> primeros_;
};

} // namespace widgets
