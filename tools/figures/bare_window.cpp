// bare_window: the least a window with the game's picture can cost, to measure the game's
// window against. A bare freeglut + GL window titled "Floor", 320x200, showing one fixed
// 320x200 texture; any key inverts the texture and repaints, Escape, Alt+F4 or the close
// button end it. It has no timer and no idle function: between events it sleeps in
// glutMainLoop.
#include <GL/freeglut.h>

#include <array>
#include <cstdint>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

std::array<std::uint8_t, kWidth * kHeight * 3> pixels;
GLuint texture = 0;

// A test pattern with no black area, so that the first frame shown can be told from an empty
// window: colour bars over the top half, a gradient with a grid over the bottom half.
void drawPattern() {
  constexpr std::array<std::array<std::uint8_t, 3>, 8> kBars = {{{255, 255, 255},
                                                                 {255, 255, 0},
                                                                 {0, 255, 255},
                                                                 {0, 255, 0},
                                                                 {255, 0, 255},
                                                                 {255, 0, 0},
                                                                 {0, 0, 255},
                                                                 {128, 128, 128}}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &pixels[(y * kWidth + x) * 3];
      if (y < kHeight / 2) {
        const auto& bar = kBars[x * kBars.size() / kWidth];
        p[0] = bar[0];
        p[1] = bar[1];
        p[2] = bar[2];
      } else {
        const bool grid = x % 20 == 0 || y % 20 == 0;
        p[0] = grid ? 255 : static_cast<std::uint8_t>(x * 255 / kWidth);
        p[1] = grid ? 255 : static_cast<std::uint8_t>(64 + (y - kHeight / 2));
        p[2] = grid ? 255 : 160;
      }
    }
  }
}

void upload() {
  // Rows of 320 RGB pixels are 960 bytes, a multiple of 4, so the default unpack alignment fits.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_BYTE,
               pixels.data());
}

void display() {
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_QUADS);
  // Texture row 0 is the top of the picture.
  glTexCoord2f(0, 1);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, 1);
  glTexCoord2f(0, 0);
  glVertex2f(-1, 1);
  glEnd();
  glutSwapBuffers();
}

void reshape(int width, int height) { glViewport(0, 0, width, height); }

void invert() {
  for (std::uint8_t& v : pixels) v = static_cast<std::uint8_t>(255 - v);
  upload();
  glutPostRedisplay();
}

void keyboard(unsigned char key, int, int) {
  if (key == 27) {
    glutLeaveMainLoop();
    return;
  }
  invert();
}

void special(int key, int, int) {
  if (key == GLUT_KEY_F4 && (glutGetModifiers() & GLUT_ACTIVE_ALT)) {
    glutLeaveMainLoop();
    return;
  }
  invert();
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
  glutInitWindowSize(kWidth, kHeight);
  glutInitWindowPosition(0, 0);
  glutCreateWindow("Floor");

  drawPattern();
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  upload();
  glEnable(GL_TEXTURE_2D);

  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  glutKeyboardFunc(keyboard);
  glutSpecialFunc(special);
  glutMainLoop();
  return 0;
}
