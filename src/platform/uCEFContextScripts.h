#pragma once
// The layer's scripts in every script context of the browser's page, in every frame: the
// page's own world, the bridge's world and the link script's world.

class QWebEnginePage;

// Inserts them into the page (and where the engine needs it, into its profile too); a page
// that already holds them keeps its own.
void InsertContextScripts(QWebEnginePage* page);
