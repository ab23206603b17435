#pragma once
// "Documento": changes the display name of a stored document; the extension stays.
#include <QDialog>

class QLabel;
class QLineEdit;

class TFrmDocumentoRenombrar : public QDialog {
    Q_OBJECT
public:
    // nombreOriginal: the document's NOMBREORIGINAL.
    explicit TFrmDocumentoRenombrar(const QString& nombreOriginal, QWidget* parent = nullptr);

    // Shows the dialog; true when "Aceptar" closed it.
    bool Renombrar();
    // The display name to store: the typed name followed by the extension.
    QString NombreOriginal() const;

    // Name part and extension (with its dot) of a display name.
    static QString NombreSinExtension(const QString& nombreOriginal);
    static QString Extension(const QString& nombreOriginal);

    QLineEdit* edtNombre() const { return nombre_; }

private:
    QLineEdit* nombre_;
    QLabel* extension_;
};
