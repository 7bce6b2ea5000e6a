// Preloaded into the viewer by the window tests: library unloading becomes a
// no-op, so every library stays mapped until the process ends. The GL stack
// unloads its drivers at SDL_Quit and when GLUT closes its display at exit;
// allocations held by those drivers would then look leaked, with a stack in
// an unknown module that no suppression can name.
extern "C" int dlclose(void*) { return 0; }
