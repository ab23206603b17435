#pragma once
// The dialog of one line of a document (issued or received invoice) over the document's line
// records: a new line or the current one put into editing, the editors bound to it, "Aceptar"
// posting it (a refusal keeps the dialog open), and the question before a changed line is
// dropped. Each dialog gives its editors, its lock and display of amounts and its first focus.
#include <QDialog>
#include <QString>

class QPushButton;

namespace db {
class RecordSet;
}

namespace widgets {

class FieldBinder;

class LineDialog : public QDialog {
    Q_OBJECT
public:
    ~LineDialog() override;

    // Appends a line / puts the current line into editing; both apply the lock of amounts.
    void Nueva();
    void Modificar();
    bool HayCambios() const { return cambiado_; }
    // Posts the line and closes; false (the dialog stays, the line in edit) when refused.
    bool Acepta();

protected:
    // `preguntaCancelar`: asked before a changed line is dropped.
    LineDialog(db::RecordSet& lineas, QString preguntaCancelar, QWidget* parent);

    // The buttons wired, and the editors followed: an edit marks the line changed, a refused
    // value is told, values the rules fill in are shown.
    void conectaBotones(QPushButton* aceptar, QPushButton* cancelar);
    // The article chosen by a search (0: none) put on the line.
    void ponArticulo(int codigo);

    virtual void nuevaLineaDocumento() = 0;
    virtual void bloqueaImportes() = 0;
    virtual void muestraImportes() = 0;
    virtual void enfocaPrimero() = 0;
    // When the dialog closes either way (its place kept for the user).
    virtual void alCerrar() {}

    void done(int r) override;

    FieldBinder* const campos_;
    bool cambiado_ = false;
    bool cerrando_ = false;
    bool escribiendo_ = false;

private:
    void empieza();

    db::RecordSet* lineas_;
    QString preguntaCancelar_;
};

} // namespace widgets
