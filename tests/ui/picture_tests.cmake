# Tests of the JPEG decoder and the picture view (included from tests/ui).
starspan_add_test(tst_jpegdecoder SOURCES tst_jpegdecoder.cpp jpegwriter.cpp
                  LIBS starspan_picture JPEG::JPEG)
starspan_add_test(tst_pictureview GUI SOURCES tst_pictureview.cpp jpegwriter.cpp
                  LIBS starspan_picture JPEG::JPEG)
