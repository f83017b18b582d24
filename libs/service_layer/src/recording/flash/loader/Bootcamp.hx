// The loader program of a recording movie. The movie's main class (linked
// to character 0) finds the player: the embedded player asset when the movie
// carries one, else a player file "recording_player.swf" beside the page or
// in the folders the player is installed in. It hands the player the
// recording's assets and the metadata header, keeps the player sized to the
// stage, and shows an error text (German or English by the system language)
// whose click opens the help page when no player can be loaded.
import flash.display.Loader;
import flash.display.MovieClip;
import flash.display.StageAlign;
import flash.display.StageScaleMode;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.MouseEvent;
import flash.events.SecurityErrorEvent;
import flash.net.URLRequest;
import flash.system.ApplicationDomain;
import flash.system.Capabilities;
import flash.system.LoaderContext;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;
import flash.utils.ByteArray;

@:native("flash_player_bootcamp")
@:keep
class Bootcamp extends MovieClip {
  static inline var PLAYER_ASSET = "flash_player_bootcamp_RawBytes2";
  static inline var META_ASSET = "flash_player_bootcamp_RawBytes3";
  static inline var STREAM_ASSET = "flash_player_bootcamp_RawBytes1";
  static inline var PLAYER_FILE = "recording_player.swf";
  static inline var HELP_PAGE = "https://www.norvale.example/support/recording";
  // The metadata header lies at this offset of the movie file, 1024 bytes.
  static inline var META_HEADER_OFFSET = 38;
  static inline var META_HEADER_LENGTH = 1024;

  var loader:Loader;
  var candidates:Array<String>;
  var errorText:TextField;

  public function new() {
    super();
    candidates = [PLAYER_FILE, "player/" + PLAYER_FILE, "../" + PLAYER_FILE];
    if (stage != null) begin(null) else addEventListener(Event.ADDED_TO_STAGE, begin);
  }

  function begin(e:Event):Void {
    removeEventListener(Event.ADDED_TO_STAGE, begin);
    stage.scaleMode = StageScaleMode.NO_SCALE;
    stage.align = StageAlign.TOP_LEFT;
    stage.addEventListener(Event.RESIZE, onResize);
    loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.INIT, onPlayerLoaded);
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, onPlayerMissing);
    loader.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, onPlayerMissing);
    addChild(loader);
    var embedded = asset(PLAYER_ASSET);
    var context = new LoaderContext(false, new ApplicationDomain(ApplicationDomain.currentDomain));
    if (embedded != null && embedded.length > 0) {
      loader.loadBytes(embedded, context);
    } else {
      loadNextCandidate();
    }
  }

  function loadNextCandidate():Void {
    if (candidates.length == 0) {
      showError();
      return;
    }
    loader.load(new URLRequest(candidates.shift()));
  }

  function onPlayerMissing(e:Event):Void {
    loadNextCandidate();
  }

  function onPlayerLoaded(e:Event):Void {
    onResize(null);
    var player:Dynamic = loader.content;
    if (player != null && Reflect.hasField(player, "setRecording")) {
      Reflect.callMethod(player, Reflect.field(player, "setRecording"),
        [metaHeader(), asset(META_ASSET), asset(STREAM_ASSET), loaderInfo.url]);
    }
  }

  function onResize(e:Event):Void {
    if (loader != null && loader.content != null) {
      loader.content.width = stage.stageWidth;
      loader.content.height = stage.stageHeight;
    }
    if (errorText != null) {
      errorText.x = (stage.stageWidth - errorText.width) / 2;
      errorText.y = (stage.stageHeight - errorText.height) / 2;
    }
  }

  // The metadata header as the movie file holds it, blanks at its end cut.
  public function metaHeader():String {
    var bytes:ByteArray = loaderInfo.bytes;
    if (bytes == null || bytes.length < META_HEADER_OFFSET + META_HEADER_LENGTH) return "";
    bytes.position = META_HEADER_OFFSET;
    var text = bytes.readUTFBytes(META_HEADER_LENGTH);
    return StringTools.rtrim(text);
  }

  static function asset(name:String):ByteArray {
    var domain = ApplicationDomain.currentDomain;
    if (!domain.hasDefinition(name)) return null;
    var cls:Class<Dynamic> = cast domain.getDefinition(name);
    return cast Type.createInstance(cls, []);
  }

  function showError():Void {
    var german = Capabilities.language == "de";
    errorText = new TextField();
    errorText.autoSize = TextFieldAutoSize.CENTER;
    errorText.defaultTextFormat = new TextFormat("_sans", 16, 0xFFFFFF);
    errorText.text = german
      ? "Die Sessionaufzeichnung kann nicht abgespielt werden. Klicken Sie hier f\u00fcr Hilfe."
      : "The session recording cannot be played. Click here for help.";
    errorText.selectable = false;
    addChild(errorText);
    addEventListener(MouseEvent.CLICK, openHelp);
    onResize(null);
  }

  function openHelp(e:MouseEvent):Void {
    flash.Lib.getURL(new URLRequest(HELP_PAGE), "_blank");
  }
}

@:native("flash_player_bootcamp_RawBytes0") @:keep class RawBytes0 extends ByteArray {
  public function new() { super(); }
}
@:native("flash_player_bootcamp_RawBytes1") @:keep class RawBytes1 extends ByteArray {
  public function new() { super(); }
}
@:native("flash_player_bootcamp_RawBytes2") @:keep class RawBytes2 extends ByteArray {
  public function new() { super(); }
}
@:native("flash_player_bootcamp_RawBytes3") @:keep class RawBytes3 extends ByteArray {
  public function new() { super(); }
}
