// text_reference: how GLUT's Helvetica 12 writes given texts in a 640 by 480
// window with the origin at the top-left corner, y growing downwards, as the
// viewer lays out its drawing. Each argument is a text: "left X Y TEXT" (its
// base line starts at pixel X, Y) or "centre X Y TEXT" (its middle at X, in
// whole pixels). It draws the texts in black on white,
// and writes "640 480" and then one row of 640 characters per pixel row,
// '#' where a text put ink and '.' elsewhere. The tests compare what the
// viewer shows with it.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int width = 640, height = 480;

struct Text {
    bool centred;
    int x, y;
    std::string characters;
};

std::vector<Text> texts;

int widthOf(const std::string& characters) {
    return glutBitmapLength(GLUT_BITMAP_HELVETICA_12, reinterpret_cast<const unsigned char*>(characters.c_str()));
}

void drawAndWrite() {
    glClearColor(1, 1, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, width, height, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(0, 0, 0);
    for (const Text& text : texts) {
        glRasterPos2i(text.centred ? text.x - widthOf(text.characters) / 2 : text.x, text.y);
        for (char c : text.characters) glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, c);
    }
    glFinish();
    std::vector<unsigned char> pixels(std::size_t(width) * height * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    std::cout << width << " " << height << "\n";
    // GL's rows go upwards from the bottom.
    for (int row = height - 1; row >= 0; --row) {
        std::string line(width, '.');
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &pixels[(std::size_t(row) * width + x) * 3];
            if (p[0] != 255 || p[1] != 255 || p[2] != 255) line[x] = '#';
        }
        std::cout << line << "\n";
    }
    std::cout.flush();
    glutLeaveMainLoop();
}

}  // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        std::istringstream fields(argv[i]);
        std::string alignment;
        Text text{};
        if (!(fields >> alignment >> text.x >> text.y) || (alignment != "left" && alignment != "centre")) {
            std::cerr << "text_reference: cannot read '" << argv[i] << "'" << std::endl;
            return 2;
        }
        fields.get();
        std::getline(fields, text.characters);
        text.centred = alignment == "centre";
        texts.push_back(text);
    }
    int glutArguments = 1;
    glutInit(&glutArguments, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutInitWindowSize(width, height);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutCreateWindow("text reference");
    glutDisplayFunc(drawAndWrite);
    glutMainLoop();
    return 0;
}
