// Forced into every source of the game libraries (shell/ levels/ menus/ cargo/ presentation/):
// each name below is declared by every header of one library the game code must not see
// (Bullet, SQLite, SDL, OpenGL, Dear ImGui, the JSON reader), so including any of them is a
// compile error. Game code reaches all of that through platform/ only.
#pragma GCC poison btScalar sqlite3 SDL_bool GLenum ImGuiContext nlohmann
