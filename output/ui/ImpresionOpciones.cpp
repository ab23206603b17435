/*
 * Lets the user pick one report model from a combo and hands the choice back in public fields.
 * Prepara loads the models and sets CodigoModelo to -1, and the accept button's handler fills the
 * fields from the loaded list. After Lanza, a code still at -1 means that nothing was chosen, and
 * the other two fields then hold no new choice.
 */
#include "output/ui/ImpresionOpciones.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "output/DModInformes.h"

TfrmImpresionOpciones::TfrmImpresionOpciones(TDMInformes& modulo, QWidget* parent) : QDialog(parent), dm_(&modulo)
{
    construye();
}

// propio_ is declared before dm_, so it is built first and dm_ can take its pointer.
TfrmImpresionOpciones::TfrmImpresionOpciones(db::Connection& connection, int empresa, QWidget* parent)
    : QDialog(parent), propio_(std::make_unique<TDMInformes>(connection, empresa)), dm_(propio_.get())
{
    construye();
}

// Defined here, where TDMInformes is a complete type, as the unique_ptr needs in order to delete
// it.
TfrmImpresionOpciones::~TfrmImpresionOpciones() = default;

void TfrmImpresionOpciones::construye()
{
    setWindowTitle(QStringLiteral("Opciones de impresión"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    modelo = new QComboBox(this);
    modelo->setMinimumWidth(280);
    form->addRow(QStringLiteral("Modelo:"), modelo);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    layout->addLayout(buttons);
    connect(aceptar, &QPushButton::clicked, this, [this] {
        if (modelo->currentIndex() >= 0) {
            const int codigo = modelo->currentData().toInt();
            for (const ModeloInforme& m : modelos_)
                if (m.Codigo == codigo) {
                    CodigoModelo = m.Codigo;
                    TipoInforme = m.Tipo;
                    Ruta = m.Ruta;
                }
        }
        accept();
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmImpresionOpciones::Prepara(const QList<int>& tipos)
{
    modelo->clear();
    CodigoModelo = -1;
    FiltroModelos filtro;
    filtro.soloActivos = true;
    filtro.porNombre = true;
    modelos_ = dm_->Modelos(tipos, filtro);
    int porDefecto = -1;
    for (const ModeloInforme& m : modelos_) {
        modelo->addItem(m.Nombre, m.Codigo);
        // The first model flagged as default wins; count() - 1 is the row just added.
        if (porDefecto < 0 && m.PorDefecto) porDefecto = modelo->count() - 1;
    }
    // With no kinds asked for, Qt's own selection of the first added row stands.
    if (tipos.isEmpty()) return;
    modelo->setCurrentIndex(-1);
    const int primero = tipos.front();
    // Only the first kind is looked up: for kinds 12 and 13 with 7 stored under 12, the row of
    // model 7 is shown and a number stored under 13 plays no part.
    if (Preseleccion.contains(primero) && (primero == 1 || primero == 12 || primero == 13 || primero == 14 || primero == 20)) {
        // A preselected number not in the list (none, or deactivated) leaves no model shown.
        modelo->setCurrentIndex(modelo->findData(Preseleccion.value(primero)));
        return;
    }
    if (modelo->count() > 0) modelo->setCurrentIndex(porDefecto >= 0 ? porDefecto : 0);
}

void TfrmImpresionOpciones::Lanza(const QList<int>& tipos)
{
    Prepara(tipos);
    exec();
}

bool SelectorInformesQt::Lanza(db::Connection& connection, int empresa, const QList<int>& tipos, Eleccion& eleccion)
{
    TfrmImpresionOpciones f(connection, empresa);
    f.Preseleccion = Preseleccion;
    f.Lanza(tipos);
    eleccion.CodigoModelo = f.CodigoModelo;
    eleccion.TipoInforme = f.TipoInforme;
    eleccion.Ruta = f.Ruta;
    return f.CodigoModelo >= 0;
}
