/*
 * Looks up loaded pictures and reads their texture and size, with null entries accepted
 * throughout.
 */
#include "Game/QuizCore/QuizPicture.h"

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/TraceLog.h"

CLoadRequest* FindQuizPicture(CQarcMulTextureLoader* loader, const char* archive, const char* name, bool* logged) {
    CLoadRequest* entry = loader ? loader->Find(archive, name) : nullptr;
    // An entry found but not yet loaded counts as missing; a null logged pointer suppresses the
    // message.
    if ((!entry || !entry->loaded) && logged && !*logged) {
        *logged = true;
        Trace(TQ_HERE, kLogError, "error : %s", name);
    }
    return entry && entry->loaded ? entry : nullptr;
}

CTexture* QuizPictureTexture(const CLoadRequest* entry) { return entry ? entry->pair.video : nullptr; }

SIZE QuizPictureSize(const CLoadRequest* entry) { return entry ? entry->pair.size : SIZE{0, 0}; }
