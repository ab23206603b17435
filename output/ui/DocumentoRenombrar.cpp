/*
 * Splits a display name into an editable name and a fixed extension, and joins them again when the
 * caller asks for the result. The constructor fills the edit box and the label through the two
 * static helpers. Renombrar runs the dialog modally and NombreOriginal reads the widgets, so its
 * result is of use once Renombrar has returned true.
 */
#include "output/ui/DocumentoRenombrar.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString TFrmDocumentoRenombrar::Extension(const QString& nombreOriginal)
{
    // A dot counts only after the last separator: "v1.2/nota" has its dot at 2 and its slash at 4,
    // so there is no extension. With neither present both positions are -1 and the result is empty
    // too.
    const int barra = qMax(nombreOriginal.lastIndexOf(QLatin1Char('/')), nombreOriginal.lastIndexOf(QLatin1Char('\\')));
    const int punto = nombreOriginal.lastIndexOf(QLatin1Char('.'));
    return punto > barra ? nombreOriginal.mid(punto) : QString();
}

QString TFrmDocumentoRenombrar::NombreSinExtension(const QString& nombreOriginal)
{
    const int barra = qMax(nombreOriginal.lastIndexOf(QLatin1Char('/')), nombreOriginal.lastIndexOf(QLatin1Char('\\')));
    const QString nombre = nombreOriginal.mid(barra + 1);
    // Cuts by the extension's length, so both parts join back into the last path component:
    // "a/b.tar.gz" gives "b.tar" and ".gz".
    return nombre.left(nombre.size() - Extension(nombreOriginal).size());
}

TFrmDocumentoRenombrar::TFrmDocumentoRenombrar(const QString& nombreOriginal, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDocumentoRenombrar"));
    setWindowTitle(QStringLiteral("Documento"));
    auto* lay = new QVBoxLayout(this);
    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Nombre:"), this));
    nombre_ = new QLineEdit(NombreSinExtension(nombreOriginal), this);
    nombre_->setObjectName(QStringLiteral("edtNombre"));
    nombre_->setMinimumWidth(280);
    fila->addWidget(nombre_, 1);
    extension_ = new QLabel(Extension(nombreOriginal), this);
    extension_->setObjectName(QStringLiteral("lblExtension"));
    fila->addWidget(extension_);
    lay->addLayout(fila);
    auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    bb->button(QDialogButtonBox::Ok)->setDefault(true);
    bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    lay->addWidget(bb);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

bool TFrmDocumentoRenombrar::Renombrar()
{
    return exec() == QDialog::Accepted;
}

QString TFrmDocumentoRenombrar::NombreOriginal() const
{
    // A typed path separator never reaches the display name.
    QString n = nombre_->text();
    n.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return n + extension_->text();
}
