#pragma once
// Steps the printing windows share: running a printout with its failures told to the user, and
// mailing a preview's exported file.
#include <functional>

class QWidget;
class TContextoSesion;
class TVelMultiprint;

// Runs `paso` and tells any failure it throws (checks, database, report, mail) in an error
// message; true when it ran through.
bool EjecutaImpresion(const std::function<void()>& paso);
// The same from a window's button: the button is off and the cursor busy until it is told.
bool EjecutaImpresion(QWidget* boton, const std::function<void()>& paso);

// The preview's e-mail button: the mail window over `parent` with the preview's exported file,
// sent through the company's general account.
void CorreoVistaPrevia(TContextoSesion& sesion, TVelMultiprint& impresora, QWidget* parent);
