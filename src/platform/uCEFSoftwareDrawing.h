#pragma once

// The engine renders without the GPU (--disable-gpu), so the window around it draws with the
// CPU as well. Called once, before the application object is made.
void UseSoftwareDrawing();
