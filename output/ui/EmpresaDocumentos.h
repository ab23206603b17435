#pragma once
// "Documentos de la empresa": documents of the company itself (certificates, contracts, forms),
// one window at a time; every change is saved at once.
#include "output/ui/FrameDocumentos.h"

#include <QWidget>

class TContextoSesion;

class TFrmEmpresaDocumentos : public QWidget {
    Q_OBJECT
public:
    // ajustes: the current company's document settings; Ajustes.PDF.Autor is its name.
    TFrmEmpresaDocumentos(TContextoSesion& sesion, const TAjustesDocumentos& ajustes, QWidget* parent = nullptr);

    TframeDocumentos* frameDocumentos() const { return frame_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    TframeDocumentos* frame_;
};

// Brings the open window to the front, or opens it for the current company (the main menu's
// entry point).
TFrmEmpresaDocumentos* AbreEmpresaDocumentos(TContextoSesion& sesion, const TAjustesDocumentos& ajustes);

// Installs the opening of the company documents window for the main window's menus, with the
// settings of the current company of the main data module.
void InstalaVentanasDocumentos();
