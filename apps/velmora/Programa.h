#pragma once
// What the program joins together before start-up: the windows each subsystem gives the main
// window's menus, the work done at every company load, the desktop report output.
void InstalaPrograma();
