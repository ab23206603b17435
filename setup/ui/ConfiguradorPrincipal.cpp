/*
 * Builds the configurator window and passes what is typed in it to Configura. The constructor
 * fills the company list and lays out the folder boxes, whose buttons go through eligeCarpeta. On
 * "Configurar" the boxes are read into a TRutasConfigurador by Rutas, and the outcome is shown in
 * a message box while the window stays open. The connection belongs to the caller and must outlive
 * the window, which keeps a pointer to it.
 */
#include "setup/ui/ConfiguradorPrincipal.h"
#include "core/ui/OpcionesPrograma.h"

#include "base/Excepciones.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Connection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace setup {

TfrmConfiguradorPrincipal::TfrmConfiguradorPrincipal(db::Connection& conexion, QWidget* parent)
    : QDialog(parent), conexion_(&conexion)
{
    setWindowTitle(QStringLiteral("Configurador Velmora"));
    setMinimumSize(425, 368);

    empresa_ = new QComboBox;
    // Comes first and carries 0, so there is a valid current entry even when no company can be
    // read.
    empresa_->addItem(QStringLiteral("Todas"), 0);
    if (conexion.isOpen()) {
        try {
            // Empresas returns the whole list or throws, so after an error the list holds just
            // "Todas" and the window is still built.
            for (const TEmpresaConfigurador& e : Empresas(conexion))
                empresa_->addItem(e.Abreviatura, e.Codigo);
        } catch (const std::exception& e) {
            MensajeError(TextoExcepcion(e), true);
        }
    }

    // Makes one folder row: creates the edit, stores it in the member passed by reference and
    // returns the layout with its button. The object names come from `nombre`, as in edtDocRuta
    // and btnDocRuta, and the tests find the button by its name.
    const auto fila = [this](QLineEdit*& edit, const QString& nombre) {
        edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("edt") + nombre);
        auto* boton = new QToolButton;
        boton->setObjectName(QStringLiteral("btn") + nombre);
        boton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        boton->setToolTip(QStringLiteral("Elegir carpeta"));
        // The click handler outlives this call, so it keeps a copy of the pointer and not the
        // reference.
        QLineEdit* e = edit;
        connect(boton, &QToolButton::clicked, this, [this, e] { eligeCarpeta(e); });
        auto* h = new QHBoxLayout;
        h->addWidget(edit, 1);
        h->addWidget(boton);
        return h;
    };

    auto* arriba = new QFormLayout;
    arriba->addRow(QStringLiteral("Empresa:"), empresa_);

    auto* gestor = new QGroupBox(QStringLiteral("Gestor documental"));
    auto* fg = new QFormLayout(gestor);
    fg->addRow(QStringLiteral("Ruta:"), fila(docRuta_, QStringLiteral("DocRuta")));

    auto* copia = new QGroupBox(QStringLiteral("Copia de seguridad"));
    auto* fc = new QFormLayout(copia);
    fc->addRow(QStringLiteral("Ruta local:"), fila(bakRutaLocal_, QStringLiteral("BakRutaLocal")));
    fc->addRow(QStringLiteral("Ruta UNC:"), fila(bakRutaUNC_, QStringLiteral("BakRutaUNC")));

    auto* informes = new QGroupBox(QStringLiteral("Informes"));
    auto* fi = new QFormLayout(informes);
    fi->addRow(QStringLiteral("Ruta:"), fila(infRuta_, QStringLiteral("InfRuta")));
    sustituir_ = new QCheckBox(QStringLiteral("Sustituir rutas existentes"));
    sustituir_->setChecked(true);
    fi->addRow(sustituir_);

    auto* botones = new QDialogButtonBox;
    auto* configurar = botones->addButton(QStringLiteral("Configurar"), QDialogButtonBox::AcceptRole);
    configurar->setDefault(true);
    // Only the button's click is connected, not the box's accepted signal, so "Configurar" does
    // not close the dialog.
    connect(configurar, &QPushButton::clicked, this, [this] { Configurar(); });
    // The backup password and the update server of this installation.
    opciones_ = botones->addButton(QStringLiteral("Opciones del programa..."), QDialogButtonBox::ActionRole);
    opciones_->setObjectName(QStringLiteral("btnOpcionesPrograma"));
    connect(opciones_, &QPushButton::clicked, this, [this] {
        TfrmOpcionesPrograma d(this, conexion_);
        d.exec();
    });

    // The widgets above were created without a parent; placing them in the dialog's layout makes
    // the dialog their owner.
    auto* todo = new QVBoxLayout(this);
    todo->addLayout(arriba);
    todo->addWidget(gestor);
    todo->addWidget(copia);
    todo->addWidget(informes);
    todo->addStretch();
    todo->addWidget(botones);
}

void TfrmConfiguradorPrincipal::eligeCarpeta(QLineEdit* edit)
{
    // The current text is passed along with the request. An empty answer means the choice was
    // cancelled and the text stays.
    const QString carpeta = Dialogos().folderName(QStringLiteral("Elegir carpeta"), edit->text());
    if (!carpeta.isEmpty())
        edit->setText(carpeta);
}

TRutasConfigurador TfrmConfiguradorPrincipal::Rutas() const
{
    TRutasConfigurador r;
    // The code comes from the entry's data, not its position: the first company listed may well
    // have code 2.
    r.Empresa = empresa_->currentData().toInt();
    // A box holding only spaces becomes empty, which ConSeparadorFinal leaves empty; untrimmed it
    // would be stored as spaces and a "/".
    r.DocRuta = docRuta_->text().trimmed();
    r.BakRutaLocal = bakRutaLocal_->text().trimmed();
    r.BakRutaUNC = bakRutaUNC_->text().trimmed();
    r.InfRuta = infRuta_->text().trimmed();
    r.InfRutaSustituir = sustituir_->isChecked();
    return r;
}

bool TfrmConfiguradorPrincipal::Configurar()
{
    try {
        // Returns only after its commit, so the success box below is never shown for changes that
        // were undone.
        Configura(*conexion_, Rutas());
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error configurando Velmora:\r\n") + TextoExcepcion(e), true);
        return false;
    }
    MensajeInformacion(QStringLiteral("Velmora ha sido configurado."), true);
    return true;
}

} // namespace setup
